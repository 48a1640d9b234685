#!/usr/bin/env bash
# Times the cards window on the 100,000-card deck on a private X server: opening to the first rows,
# keystrokes in the search field, scrolling, sorting (the due position's too), a card selected to
# its pane painted, and the program's resident memory before, while and after the window is open;
# then the undo and redo of an import of 10,000 new words against mdb-export reading the deck.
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

# 10,000 words the deck does not hold (the deck's words have no digits).
{
    echo "Word,meaning,synonym"
    for i in $(seq 10000); do echo "newword$i,معنی تازه $i,synonym $i"; done
} >"$work/words.csv"
"$build/bench/cards_undo_bench" "$deck" "$work/words.csv" 7
