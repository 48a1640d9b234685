#!/usr/bin/env bash
# Builds the desktop program and the sample card database, then starts the program in samples/ so
# that its open-file dialog offers the sample deck.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARZELUN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd samples
exec ../build/src/shell/varzelun "$@"
