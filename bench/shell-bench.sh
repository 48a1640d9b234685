#!/usr/bin/env bash
# Runs the desktop program's timings on a private X server with a tray host (as the end-to-end test
# does): start-up, idle memory and wake-ups with the sample deck, answers on a deck with an index on
# ltime and on the 100,000-card deck.
#
# usage: bench/shell-bench.sh BUILD_FOLDER [IDLE_SECONDS]   (the build needs VARZELUN_BUILD_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
idle_seconds=${2:-60}
bench=$build/bench/shell_bench
shared=$(sed -n 's/^VARZELUN_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")

source scripts/x-session.sh
start_x_session

"$bench" startup 20
"$bench" idle "$build/samples/sample.mdb" "$idle_seconds"
if [ -f "$shared/fixtures/deck-indexed-ltime.mdb" ]; then
    # Answers on a deck whose ltime is indexed: each is a whole change with its journal and syncs.
    # In the session's scratch folder, which goes when the script ends.
    cp "$shared/fixtures/deck-indexed-ltime.mdb" "$work/indexed.mdb"
    chmod u+w "$work/indexed.mdb"
    "$bench" answer "$work/indexed.mdb" 100
else
    echo "skipped the answers on an indexed ltime: no deck-indexed-ltime.mdb under $shared/fixtures"
fi
if [ -f "$shared/fixtures/deck-large-100k.mdb" ]; then
    "$bench" answer "$shared/fixtures/deck-large-100k.mdb" 200
else
    echo "skipped the answers: no deck-large-100k.mdb under $shared/fixtures"
fi
