#!/usr/bin/env bash
# Builds the desktop program and the sample card database, then starts the program in the build's
# samples/ folder, where the build put the sample deck, so that its open-file dialog offers it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARZELUN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd build/samples
exec ../src/shell/varzelun "$@"
