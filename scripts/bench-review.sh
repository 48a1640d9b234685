#!/usr/bin/env bash
# Times `varzelun-deck due` (a fresh process each time: nothing cached) and `varzelun-deck renumber
# --yes` (on a copy of the deck) of the 100,000-card reference deck as whole processes against
# mdb-export of its book table, all writing to /dev/null, the three alternating round by round.
# Prints the median of each and the ratios measured in this one run.
#
#   scripts/bench-review.sh [BUILD_DIR [ROUNDS]]     (default: build 11)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-11}
bench=bench-review
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/deck.mdb"
cp "$deck" "$copy"

due=() renumber=() theirs=()
cat "$deck" "$copy" >/dev/null # into the page cache
for _ in $(seq "$rounds"); do
    due+=("$(elapsed "$tool" due "$deck")")
    theirs+=("$(elapsed mdb-export "$deck" book)")
    renumber+=("$(elapsed "$tool" renumber "$copy" --yes)")
done

d=$(printf '%s\n' "${due[@]}" | median)
r=$(printf '%s\n' "${renumber[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
awk -v d="$d" -v r="$r" -v t="$t" -v n="$rounds" 'BEGIN {
    printf "book of deck-large-100k.mdb, median of %d alternating rounds\n", n
    printf "  varzelun-deck due            %8.1f ms\n", d / 1000
    printf "  varzelun-deck renumber --yes %8.1f ms\n", r / 1000
    printf "  mdb-export                   %8.1f ms\n", t / 1000
    printf "  due / mdb-export      = %.2f (target: at most 0.5)\n", d / t
    printf "  renumber / mdb-export = %.2f (target: at most 1.5)\n", r / t
}'
