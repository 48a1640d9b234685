#!/usr/bin/env bash
# Times `varzelun-deck create` of a generated list of 100,000 words as a whole process against
# mdb-export reading the book table of the deck it makes, alternating round by round, and prints the
# medians and their ratio. Then makes a deck of a generated list of 1,000,000 words once and prints
# the peak memory and the time of that create. Every create writes a new file (removing the old
# one is not timed).
#
#   scripts/bench-create.sh [BUILD_DIR [ROUNDS]]     (default: build 7)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-7}
bench=bench-create
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

word_list 100000 >"$work/words.csv"
created="$work/created.mdb"
"$tool" create "$created" --from "$work/words.csv" >/dev/null

ours=() theirs=()
for _ in $(seq "$rounds"); do
    rm -f "$work/deck.mdb"
    ours+=("$(elapsed "$tool" create "$work/deck.mdb" --from "$work/words.csv")")
    theirs+=("$(elapsed mdb-export "$created" book)")
done

o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
awk -v o="$o" -v t="$t" -v n="$rounds" 'BEGIN {
    printf "a list of 100,000 words, median of %d alternating rounds\n", n
    printf "  varzelun-deck create         %8.1f ms\n", o / 1000
    printf "  mdb-export book of the deck  %8.1f ms\n", t / 1000
    printf "  create / mdb-export = %.2f (target: at most 1)\n", o / t
}'

rm -f "$work/deck.mdb" "$created"
word_list 1000000 >"$work/words.csv"
start=$EPOCHREALTIME
peak=$(peak_kib "$tool" create "$work/deck.mdb" --from "$work/words.csv")
end=$EPOCHREALTIME
awk -v p="$peak" -v us="$(( ${end/./} - ${start/./} ))" -v size="$(stat -c %s "$work/deck.mdb")" 'BEGIN {
    printf "a list of 1,000,000 words, once\n"
    printf "  varzelun-deck create         %8.1f ms, a file of %.1f MB\n", us / 1000, size / 1e6
    printf "  peak memory (max RSS)        %8.1f MB (target: under 150 MB)\n", p * 1024 / 1e6
}'
