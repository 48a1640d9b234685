#!/usr/bin/env bash
# Times `varzelun-deck import` of 10,000 new words into a copy of the 100,000-card reference deck as
# a whole process against mdb-export reading that deck's book table, alternating round by round, and
# prints the medians and their ratio. Every round imports into a fresh copy (copying is not timed).
#
#   scripts/bench-import.sh [BUILD_DIR [ROUNDS]]     (default: build 7)
#
# While the engine cannot yet maintain index entries it refuses row writes to the reference deck's
# book (it has the AutoNumber primary key); the script then times the import into a copy without
# indexes made by build/bench/plain_deck_copy, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-7}
deck="${VARZELUN_SHARED_DIR:-../shared}/fixtures/deck-large-100k.mdb"
tool="$build/src/tools/varzelun-deck"

[ -f "$deck" ] || { echo "bench-import: $deck is not present" >&2; exit 1; }
[ -x "$tool" ] || { echo "bench-import: build varzelun-deck in $build first" >&2; exit 1; }
command -v mdb-export >/dev/null || { echo "bench-import: mdb-export (mdbtools) is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 10,000 words that are not in the deck, with a meaning and a synonym each.
{
    echo "Word,meaning,synonym"
    for i in $(seq 10000); do echo "newword$i,معنی تازه $i,synonym $i"; done
} >"$work/words.csv"

source_deck="$deck"
cp "$deck" "$work/probe.mdb" && chmod u+w "$work/probe.mdb"
if ! probe=$("$tool" import "$work/probe.mdb" --from "$work/words.csv" 2>&1); then
    if [[ "$probe" == *"cannot be maintained yet"* ]]; then
        [ -x "$build/bench/plain_deck_copy" ] || { echo "bench-import: build plain_deck_copy in $build first" >&2; exit 1; }
        echo "bench-import: the engine refuses writes to indexed tables yet; timing a copy without indexes"
        "$build/bench/plain_deck_copy" "$deck" "$work/plain.mdb"
        source_deck="$work/plain.mdb"
    else
        echo "bench-import: $probe" >&2
        exit 1
    fi
fi

elapsed() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    echo $(( (${end/./} - ${start/./}) ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=() theirs=()
cat "$deck" "$source_deck" >/dev/null # into the page cache
for _ in $(seq "$rounds"); do
    cp "$source_deck" "$work/copy.mdb" && chmod u+w "$work/copy.mdb" && rm -f "$work/copy.mdb-journal"
    ours+=("$(elapsed "$tool" import "$work/copy.mdb" --from "$work/words.csv")")
    theirs+=("$(elapsed mdb-export "$deck" book)")
done

o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
echo "varzelun-deck import (10,000 words): median ${o} us"
echo "mdb-export book:                     median ${t} us"
awk -v o="$o" -v t="$t" 'BEGIN { printf "import / mdb-export = %.2f (target: at most 2)\n", o / t }'
