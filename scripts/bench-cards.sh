#!/usr/bin/env bash
# Times the cards window on the 100,000-card deck on a private X server: opening to the first rows,
# keystrokes in the search field, scrolling, sorting, and the program's resident memory before,
# while and after the window is open.
#
# usage: scripts/bench-cards.sh BUILD_FOLDER [DECK]   (the build needs VARZELUN_BUILD_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shared=$(sed -n 's/^VARZELUN_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")
deck=${2:-$shared/fixtures/deck-large-100k.mdb}
if [ ! -f "$deck" ]; then
    echo "skipped: no $deck"
    exit 0
fi

source scripts/x-session.sh
start_x_session
"$build/bench/cards_bench" "$deck"
