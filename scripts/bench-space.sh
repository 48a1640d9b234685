#!/usr/bin/env bash
# Whether removing cards and importing them again reuses the space they leave: on a copy of the
# 100,000-card reference deck, each round removes the same 10,000 cards (`remove` by their IDs) and
# imports them again from the CSV `export` gave before the first round (they come back with new IDs
# and their old due keys). Prints the file's size after each round and how much it grew from the
# first round to the last.
#
#   scripts/bench-space.sh [BUILD_DIR [ROUNDS]]     (default: build 10)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-10}
bench=bench-space
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/deck.mdb"
cp "$deck" "$copy" && chmod u+w "$copy"

# The cards: the first 10,000 in the file whose word no other card has (in any letter case), so
# that each comes back as a new card and is found again by its word.
"$tool" due "$copy" | awk -F '\t' '{ print $3 "\t" tolower($2) }' | LC_ALL=C sort -t "$(printf '\t')" -k2,2 |
    awk -F '\t' '{ id[NR] = $1; w[NR] = $2 } END {
        for (i = 1; i <= NR; i++) if (w[i] != w[i - 1] && w[i] != w[i + 1]) print id[i] }' |
    sort -n | awk 'NR <= 10000' >"$work/ids"
[ "$(wc -l <"$work/ids")" -eq 10000 ] || { echo "$bench: fewer than 10,000 cards with a word of their own" >&2; exit 1; }
"$tool" export "$copy" book >"$work/all.csv"
awk -F ',' 'NR == FNR { chosen[$1] = 1; next } FNR == 1 || ($1 in chosen)' "$work/ids" "$work/all.csv" >"$work/cards.csv"
tail -n +2 "$work/cards.csv" | awk -F ',' '{ w = $2; gsub(/^"|"$/, "", w); print w }' >"$work/words"

size() { stat -c %s "$copy"; }
echo "deck-large-100k.mdb: $(size) bytes before the first round"
for round in $(seq "$rounds"); do
    # The chosen cards' IDs now: `due` lists ltime, Word and ID.
    mapfile -t ids < <("$tool" due "$copy" | awk -F '\t' 'NR == FNR { chosen[$1] = 1; next } $2 in chosen { print $3 }' "$work/words" -)
    [ "${#ids[@]}" -eq 10000 ] || { echo "$bench: round $round found ${#ids[@]} of the 10,000 cards" >&2; exit 1; }
    "$tool" remove "$copy" "${ids[@]}" >/dev/null
    "$tool" import "$copy" --from "$work/cards.csv" >"$work/imported"
    grep -q '^Added 10000,' "$work/imported" || { echo "$bench: round $round: $(cat "$work/imported")" >&2; exit 1; }
    sizes[round]=$(size)
    echo "after round $round: ${sizes[round]} bytes"
done
awk -v first="${sizes[1]}" -v last="${sizes[rounds]}" -v n="$rounds" 'BEGIN {
    printf "growth from round 1 to round %d: %.1f%% (target: at most 10%%)\n", n, (last - first) * 100 / first
}'
