#!/usr/bin/env bash
# Times the deck tool's commands on decks of 10,000, 100,000 and 1,000,000 cards, each made by
# `create` from a generated five-column list (Word, meaning, synonym, difinition, antonym), as whole
# processes against mdb-export reading the same deck's book table, alternating command and
# mdb-export round by round. For each size and command it prints the median time and the highest
# peak resident memory (max RSS), both as ratios to mdb-export's, and how far its slowest round is
# from its fastest, then the time per card of each command at each size and how it grows from one
# size to the next.
#
# The commands: due, export book, check, message, renumber --yes and import of 10,000 new words (both
# on a fresh copy of the deck each round; copying is not timed), and create of the list itself.
#
#   scripts/bench-million.sh [BUILD_DIR [ROUNDS [SIZES]]]     (default: build 3 "10000 100000 1000000")
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-3}
sizes=${3:-10000 100000 1000000}
bench=bench-million
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh
[ -x /usr/bin/time ] || { echo "$bench: GNU time (/usr/bin/time) is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 10,000 words that are in none of the generated decks.
{
    echo "Word,meaning,synonym,difinition,antonym"
    for i in $(seq 10000); do echo "newword$i,معنى تازه $i,واژه $i,a new word $i,كهنه"; done
} >"$work/new.csv"

# Runs one command, its output thrown away, and prints "MICROSECONDS PEAK_KIB".
measure() {
    local start end
    start=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null || { echo "$bench: failed: $*" >&2; return 1; }
    end=$EPOCHREALTIME
    echo "$(( ${end/./} - ${start/./} )) $(cat "$work/peak")"
}

# Made fresh before each round of the commands that change the deck; not timed.
prepare() {
    case $1 in
    renumber | import) cp "$deck_n" "$work/copy.mdb" && rm -f "$work/copy.mdb-journal" ;;
    create) rm -f "$work/made.mdb" ;;
    esac
}

# Sets `cmd` to command $1 on the deck of this size.
command_for() {
    case $1 in
    due) cmd=("$tool" due "$deck_n") ;;
    export) cmd=("$tool" export "$deck_n" book) ;;
    check) cmd=("$tool" check "$deck_n") ;;
    message) cmd=("$tool" message "$deck_n") ;;
    renumber) cmd=("$tool" renumber "$work/copy.mdb" --yes) ;;
    import) cmd=("$tool" import "$work/copy.mdb" --from "$work/new.csv") ;;
    create) cmd=("$tool" create "$work/made.mdb" --from "$list") ;;
    esac
}

commands="due export check message renumber import create"
results="$work/results" # size command median_us peak_kib mdb_median_us mdb_peak_kib
: >"$results"
for n in $sizes; do
    list="$work/list-$n.csv"
    deck_n="$work/deck-$n.mdb"
    five_column_list "$n" >"$list"
    "$tool" create "$deck_n" --from "$list" >/dev/null
    cat "$deck_n" >/dev/null # into the page cache
    for c in $commands; do
        ours=() theirs=() our_peak=0 their_peak=0
        for _ in $(seq "$rounds"); do
            prepare "$c"
            command_for "$c"
            read -r us kib < <(measure "${cmd[@]}")
            ours+=("$us")
            [ "$kib" -gt "$our_peak" ] && our_peak=$kib
            read -r us kib < <(measure mdb-export "$deck_n" book)
            theirs+=("$us")
            [ "$kib" -gt "$their_peak" ] && their_peak=$kib
        done
        o=$(printf '%s\n' "${ours[@]}" | median)
        t=$(printf '%s\n' "${theirs[@]}" | median)
        spread=$(printf '%s\n' "${ours[@]}" | sort -n | awk 'NR == 1 { low = $1 } { high = $1 } END { print high / low }')
        echo "$n $c $o $our_peak $t $their_peak $spread" >>"$results"
    done
    rm -f "$list" "$work/copy.mdb" "$work/made.mdb"
done

awk -v rounds="$rounds" '
{ n[NR] = $1; c[NR] = $2; o[NR] = $3; p[NR] = $4; t[NR] = $5; tp[NR] = $6; sp[NR] = $7; per[$1 " " $2] = $3 / $1 }
END {
    printf "median of %d alternating rounds against mdb-export of book; peak = highest max RSS;\n", rounds
    printf "spread = slowest round / fastest round of the command\n"
    printf "%9s %-9s %10s %8s %7s %10s %9s %8s\n", "cards", "command", "time ms", "/mdb", "spread", "peak MiB", "mdb MiB", "/mdb"
    for (i = 1; i <= NR; i++)
        printf "%9d %-9s %10.1f %7.2fx %6.2fx %10.1f %9.1f %7.1fx\n", n[i], c[i], o[i] / 1000, o[i] / t[i], sp[i], p[i] / 1024, tp[i] / 1024, p[i] / tp[i]
    printf "\ntime per card (us) and its growth from the size before\n"
    split("", sizes); ns = 0
    for (i = 1; i <= NR; i++) if (!(n[i] in seen)) { seen[n[i]] = 1; sizes[++ns] = n[i] }
    printf "%-9s", "command"
    for (s = 1; s <= ns; s++) printf " %10d", sizes[s]
    for (s = 2; s <= ns; s++) printf " %7s", sizes[s] / sizes[s - 1] "x n"
    printf "\n"
    split("due export check message renumber import create", cs, " ")
    for (k = 1; k <= 7; k++) {
        printf "%-9s", cs[k]
        for (s = 1; s <= ns; s++) printf " %10.3f", per[sizes[s] " " cs[k]]
        for (s = 2; s <= ns; s++) printf " %6.2fx", per[sizes[s] " " cs[k]] / per[sizes[s - 1] " " cs[k]]
        printf "\n"
    }
    printf "(message is one pick and import is 10,000 words whatever the size: their time per card falls)\n"
}' "$results"
