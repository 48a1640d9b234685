#!/usr/bin/env bash
# Times `varzelun-deck renumber --yes` of the 100,000-card reference deck with an index on ltime (so
# that every card's new ltime moves its index entry) as a whole process against mdb-export of the
# book table, alternating round by round, and prints the medians and their ratio. The indexed copy
# is made once, by the oracle (an independent writer); every round renumbers a fresh copy of it
# (copying is not timed).
#
#   scripts/bench-renumber-indexed.sh [BUILD_DIR [ROUNDS]]     (default: build 7)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-7}
bench=bench-renumber-indexed
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

oracle="${VARZELUN_SHARED_DIR:-../shared}/oracle/mdb-oracle.jar"
[ -f "$oracle" ] || { echo "$bench: $oracle is not present" >&2; exit 1; }
command -v java >/dev/null || { echo "$bench: java is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
indexed="$work/indexed.mdb"
cp "$deck" "$indexed" && chmod u+w "$indexed"
java -Xmx2g -jar "$oracle" addindex "$indexed" book ltime ltime >/dev/null

ours=() theirs=()
cat "$deck" "$indexed" >/dev/null # into the page cache
for _ in $(seq "$rounds"); do
    cp "$indexed" "$work/copy.mdb" && rm -f "$work/copy.mdb-journal"
    ours+=("$(elapsed "$tool" renumber "$work/copy.mdb" --yes)")
    theirs+=("$(elapsed mdb-export "$deck" book)")
done

o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
awk -v o="$o" -v t="$t" -v n="$rounds" 'BEGIN {
    printf "book of deck-large-100k.mdb with an index on ltime, median of %d alternating rounds\n", n
    printf "  varzelun-deck renumber --yes %8.1f ms\n", o / 1000
    printf "  mdb-export                   %8.1f ms\n", t / 1000
    printf "  renumber / mdb-export = %.2f (target: at most 1.5)\n", o / t
}'
