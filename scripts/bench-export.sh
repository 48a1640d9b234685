#!/usr/bin/env bash
# Times `varzelun-deck export` of the book table of the 100,000-card reference deck as a whole
# process against mdb-export of the same table and against reading the file's bytes (the floor),
# all writing to /dev/null, the three alternating round by round. Prints the median of each and the
# ratios measured in this one run.
#
#   scripts/bench-export.sh [BUILD_DIR [ROUNDS]]     (default: build 15)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-15}
bench=bench-export
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

ours=() theirs=() floor=()
cat "$deck" >/dev/null # into the page cache
for _ in $(seq "$rounds"); do
    ours+=("$(elapsed "$tool" export "$deck" book)")
    theirs+=("$(elapsed mdb-export "$deck" book)")
    floor+=("$(elapsed cat "$deck")")
done

o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
f=$(printf '%s\n' "${floor[@]}" | median)
awk -v o="$o" -v t="$t" -v f="$f" -v n="$rounds" 'BEGIN {
    printf "export of book, deck-large-100k.mdb, median of %d alternating rounds\n", n
    printf "  varzelun-deck export  %8.1f ms\n", o / 1000
    printf "  mdb-export            %8.1f ms\n", t / 1000
    printf "  cat (reading bytes)   %8.1f ms\n", f / 1000
    printf "  mdb-export / varzelun-deck = %.1fx (target: at least 10x)\n", t / o
    printf "  varzelun-deck / cat        = %.1fx\n", o / f
}'
