#!/usr/bin/env bash
# Times changes to a deck of 1,000,000 cards (made by `varzelun-deck create` from a generated word
# list; no index on ltime) as whole processes against mdb-export reading that deck's book table,
# alternating round by round: `import` of 10,000 new words and `renumber --yes`, each on a fresh
# copy of the deck (copying is not timed). Prints the medians and the ratios.
#
#   scripts/bench-large.sh [BUILD_DIR [ROUNDS]]     (default: build 5)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-5}
bench=bench-large
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

large="$work/large.mdb"
word_list 1000000 >"$work/cards.csv"
"$tool" create "$large" --from "$work/cards.csv" >/dev/null
rm "$work/cards.csv"
word_list 10000 0 >"$work/words.csv" # every word ends in a digit: none is in the deck

# A fresh writable copy of the deck at $1.
fresh_copy() { cp "$large" "$1" && chmod u+w "$1" && rm -f "$1-journal"; }

import=() renumber=() theirs=()
cat "$large" >/dev/null # into the page cache
for _ in $(seq "$rounds"); do
    fresh_copy "$work/copy.mdb"
    import+=("$(elapsed "$tool" import "$work/copy.mdb" --from "$work/words.csv")")
    theirs+=("$(elapsed mdb-export "$large" book)")
    fresh_copy "$work/copy.mdb"
    renumber+=("$(elapsed "$tool" renumber "$work/copy.mdb" --yes)")
done

i=$(printf '%s\n' "${import[@]}" | median)
r=$(printf '%s\n' "${renumber[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
awk -v i="$i" -v r="$r" -v t="$t" -v n="$rounds" -v size="$(stat -c %s "$large")" 'BEGIN {
    printf "book of a deck of 1,000,000 cards (%.1f MB), median of %d alternating rounds\n", size / 1e6, n
    printf "  varzelun-deck import (10,000 new words) %8.1f ms\n", i / 1000
    printf "  varzelun-deck renumber --yes            %8.1f ms\n", r / 1000
    printf "  mdb-export                              %8.1f ms\n", t / 1000
    printf "  import / mdb-export   = %.2f (target: at most 0.2)\n", i / t
    printf "  renumber / mdb-export = %.2f (target: at most 1)\n", r / t
}'
