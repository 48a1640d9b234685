#!/usr/bin/env bash
# Times `varzelun-deck check` of the 100,000-card reference deck (its rows, every index against them
# and the settings, in one read transaction) as a whole process against mdb-export reading the book
# table, both writing to /dev/null, alternating round by round. Prints the median of each and their
# ratio measured in this one run.
#
#   scripts/bench-check.sh [BUILD_DIR [ROUNDS]]     (default: build 15)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-15}
bench=bench-check
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

ours=() theirs=()
cat "$deck" >/dev/null # into the page cache
for _ in $(seq "$rounds"); do
    ours+=("$(elapsed "$tool" check "$deck")")
    theirs+=("$(elapsed mdb-export "$deck" book)")
done

o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
awk -v o="$o" -v t="$t" -v n="$rounds" 'BEGIN {
    printf "check of deck-large-100k.mdb against mdb-export of book, median of %d alternating rounds\n", n
    printf "  varzelun-deck check   %8.1f ms\n", o / 1000
    printf "  mdb-export book       %8.1f ms\n", t / 1000
    printf "  varzelun-deck / mdb-export = %.2fx (target: at most 0.5x)\n", o / t
}'
