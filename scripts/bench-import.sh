#!/usr/bin/env bash
# Times `varzelun-deck import` of 10,000 new words into a copy of the 100,000-card reference deck as
# a whole process against mdb-export reading that deck's book table, alternating round by round, and
# prints the medians and their ratio. Every round imports into a fresh copy (copying is not timed).
#
#   scripts/bench-import.sh [BUILD_DIR [ROUNDS]]     (default: build 7)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-7}
bench=bench-import
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 10,000 words that are not in the deck, with a meaning and a synonym each.
{
    echo "Word,meaning,synonym"
    for i in $(seq 10000); do echo "newword$i,معنی تازه $i,synonym $i"; done
} >"$work/words.csv"

ours=() theirs=()
cat "$deck" >/dev/null # into the page cache
for _ in $(seq "$rounds"); do
    cp "$deck" "$work/copy.mdb" && chmod u+w "$work/copy.mdb" && rm -f "$work/copy.mdb-journal"
    ours+=("$(elapsed "$tool" import "$work/copy.mdb" --from "$work/words.csv")")
    theirs+=("$(elapsed mdb-export "$deck" book)")
done

o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
echo "varzelun-deck import (10,000 words): median ${o} us"
echo "mdb-export book:                     median ${t} us"
awk -v o="$o" -v t="$t" 'BEGIN { printf "import / mdb-export = %.2f (target: at most 2)\n", o / t }'
