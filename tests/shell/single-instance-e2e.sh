#!/usr/bin/env bash
# End-to-end test of one program at a time, on a private X server with a tray host and a private
# session bus: while `varzelun --cards` runs (its review window in the tray), `varzelun --cards DECK`
# and a second `varzelun` end at once with status 0, the running program opens DECK in its cards
# window and then shows its review window, and the tray holds one icon all along.
#
# usage: single-instance-e2e.sh VARZELUN VARZELUN_DECK    (exit 77: a needed tool is missing)
set -euo pipefail

varzelun=$1
deck_tool=$2

source "$(dirname "$0")/../../scripts/x-session.sh"
require_tools Xvfb trayer dbus-daemon xdotool xwininfo
start_x_session || fail "no private X session"
export XDG_CONFIG_HOME=$work/config

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/bus" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

printf 'Word,meaning\napple,سيب\nbanana,موز\n' >"$work/words.csv"
"$deck_tool" create "$work/cards.mdb" --from "$work/words.csv" >/dev/null

(cd "$work" && exec "$varzelun" --cards >"$work/varzelun.log" 2>&1) &
first=$!
pids+=("$first")
empty_cards_window() { xdotool search --onlyvisible --name '^كارت ها'; }
wait_for 10 empty_cards_window || fail "the cards window did not come up"
wait_for 10 tray_icon || fail "no tray icon"
window_hidden || fail "the review window is shown"

# How many tray icons of the program the tray host holds (as tray_icon finds one).
tray_icons() {
    local root id n=0
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    for id in $(xdotool search --class Varzelun); do
        if [ $(($(parent_of "$id"))) -ne $((root)) ] && [ "$(geometry_of "$id" | awk '{print $3}')" -le 64 ]; then
            n=$((n + 1))
        fi
    done
    echo "$n"
}

# A second start on a relative path, from the deck's folder: handed over, and done by the first.
status=0
(cd "$work" && exec timeout 10 "$varzelun" --cards cards.mdb >"$work/second.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$work/second.log"; fail "varzelun --cards ended with status $status"; }
cards_window() { xdotool search --onlyvisible --name 'cards.mdb - كارت ها'; }
wait_for 10 cards_window || fail "the running program did not open the cards window"
kill -0 "$first" || fail "the first program ended"
[ "$(tray_icons)" -eq 1 ] || fail "the tray holds $(tray_icons) icons"
echo "varzelun --cards was handed over"

status=0
(cd "$work" && exec timeout 10 "$varzelun" >"$work/third.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$work/third.log"; fail "a second varzelun ended with status $status"; }
wait_for 10 window_shown || fail "the running program did not show its window"
[ "$(tray_icons)" -eq 1 ] || fail "the tray holds $(tray_icons) icons"
echo "a second varzelun was handed over"
echo "PASS"
