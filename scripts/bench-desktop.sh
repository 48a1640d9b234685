#!/usr/bin/env bash
# The desktop program's resident memory and the cards window's time to its rows, as whole processes
# on a private X server with a tray host: decks of 100,000 and 1,000,000 cards made by
# `varzelun-deck create` from generated five-column word lists (Word, meaning, synonym, difinition,
# antonym). For each deck, `varzelun --cards DECK` connects the review and opens the cards window;
# its resident memory (VmRSS) is read once the window reports its rows shown, and again once the
# window, closed with Ctrl+W, reports that it is gone and the program idles in the tray. The program
# reports these states on standard error (VARZELUN_REPORT_STATES=1, src/shell/StateReport.h): the
# script waits for them, never for a fixed time.
#
#   scripts/bench-desktop.sh [BUILD_DIR [CARDS...]]     (default: build 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
bench="bench-desktop"
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh
varzelun="$build/src/shell/varzelun"
[ -x "$varzelun" ] || { echo "$bench: build varzelun in $build first" >&2; exit 1; }
# shellcheck source=scripts/x-session.sh
source scripts/x-session.sh
require_tools Xvfb trayer xdotool xwininfo
start_x_session

# VmRSS (or another field, `$2`) of process `$1` in KiB.
status_kib() { awk -v field="${2:-VmRSS}:" '$1 == field {print $2}' "/proc/$1/status"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# The `$2`-th number of milliseconds in the last state line that begins with `$1`.
state_ms() { grep "^varzelun: state: $1" "$log" | tail -1 | grep -o '[0-9]* ms' | sed -n "$2s/ ms//p"; }
reported() { grep -q "^varzelun: state: $1" "$log"; }

results=()
for cards in "${sizes[@]}"; do
    deck="$work/deck-$cards.mdb"
    five_column_list "$cards" >"$work/words.csv"
    "$tool" create "$deck" --from "$work/words.csv" >/dev/null
    rm "$work/words.csv"
    cat "$deck" >/dev/null # into the page cache, as a deck in use is

    log="$work/varzelun-$cards.log"
    fail_logs=("the program:$log")
    (cd "$work" && VARZELUN_REPORT_STATES=1 exec "$varzelun" --cards "$deck" >"$log" 2>&1) &
    pid=$!
    pids+=("$pid")
    wait_for 120 reported "cards window: rows shown" || fail "the cards window did not show the rows of $deck"
    open_kib=$(status_kib "$pid")
    open_peak_kib=$(status_kib "$pid" VmHWM)
    window_ms=$(state_ms "cards window: rows shown" 1)
    asked_ms=$(state_ms "cards window: rows shown" 2)

    window=$(xdotool search --onlyvisible --name "^deck-$cards.mdb - ")
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+w
    wait_for 60 reported "cards window: closed" || fail "the cards window did not close"
    closed_kib=$(status_kib "$pid")

    kill "$pid"
    wait "$pid" 2>/dev/null || true
    results+=("$(printf '%9d  %9s  %12s  %12s  %12s  %16s' "$cards" "$window_ms" "$asked_ms" \
        "$(mib "$open_kib")" "$(mib "$open_peak_kib")" "$(mib "$closed_kib")")")
    rm -f "$deck"
done

echo "varzelun --cards DECK: the cards window's rows shown, from the window's reading of the cards and"
echo "from the start (the review connected first); resident memory with the window open, its peak so"
echo "far, and after the window closed"
printf '%9s  %9s  %12s  %12s  %12s  %16s\n' cards "window" "from start" "open" "peak" "closed, tray"
printf '%9s  %9s  %12s  %12s  %12s  %16s\n' "" ms ms MiB MiB MiB
printf '%s\n' "${results[@]}"
echo "targets: rows shown within 200 ms at 1,000,000 cards; open under 160 MiB; closed under 64 MiB"
echo "         (under 50 MiB with 100,000 cards)"
