#!/usr/bin/env bash
# Times `varzelun-deck create` of a generated list of 100,000 words as a whole process against
# mdb-export reading the book table of the deck it makes, alternating round by round, and prints the
# medians and their ratio. Then does the same with a generated list of 1,000,000 cards in five
# columns (Word, meaning, synonym, difinition, antonym; about 164 MB), in ROUNDS_1M rounds, and
# prints the peak memory of that create. Every create writes a new file (removing the old one is not
# timed).
#
#   scripts/bench-create.sh [BUILD_DIR [ROUNDS [ROUNDS_1M]]]     (default: build 7 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-7}
rounds_1m=${3:-3}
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
word_list 1000000 | awk -F, -v OFS=, 'NR == 1 { print $0, "difinition", "antonym"; next }
    { print $0, "a " $1 " of the " $3 " kind", "the " $1 " is " $2 " here" }' >"$work/words.csv"
"$tool" create "$created" --from "$work/words.csv" >/dev/null
ours=() theirs=()
for _ in $(seq "$rounds_1m"); do
    rm -f "$work/deck.mdb"
    ours+=("$(elapsed "$tool" create "$work/deck.mdb" --from "$work/words.csv")")
    theirs+=("$(elapsed mdb-export "$created" book)")
done
rm -f "$work/deck.mdb"
peak=$(peak_kib "$tool" create "$work/deck.mdb" --from "$work/words.csv")
o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
awk -v o="$o" -v t="$t" -v n="$rounds_1m" -v p="$peak" -v list="$(stat -c %s "$work/words.csv")" \
    -v size="$(stat -c %s "$work/deck.mdb")" 'BEGIN {
    printf "a list of 1,000,000 cards in five columns (%.1f MB), median of %d alternating rounds\n", list / 1e6, n
    printf "  varzelun-deck create         %8.1f ms, a file of %.1f MB\n", o / 1000, size / 1e6
    printf "  mdb-export book of the deck  %8.1f ms\n", t / 1000
    printf "  create / mdb-export = %.2f (target: at most 1)\n", o / t
    printf "  peak memory (max RSS)        %8.1f MiB (target: under 150 MiB)\n", p / 1024
}'
