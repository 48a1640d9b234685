#!/usr/bin/env bash
# End-to-end test of the desktop program on a desktop of its own: a private X server with the openbox
# window manager, trayer as the tray host, and dunst as the notification service on a private session
# bus. Checks that
#   - the window's outer size (the window manager's frame included) is 350 x 300, centred in the work
#     area;
#   - a review reminder (CycleTime 1 minute) reaches dunst as a notification with the title, the
#     two-line body, the default action and the time-out, while the tray icon blinks;
#   - invoking the notification's default action (dunstctl action) brings the window back on page
#     "Word" and stops the blinking.
# Takes a little over a minute: the reminder comes a minute after connecting.
#
# usage: desktop.sh VARZELUN VARZELUN_DECK    (exit 77: a needed tool is missing)
set -euo pipefail

varzelun=$1
deck_tool=$2

source "$(dirname "$0")/../../scripts/x-session.sh"
require_tools Xvfb trayer openbox dunst dunstctl dbus-daemon dbus-monitor xdotool xwininfo xprop import compare
fail_logs=("notification calls:$work/notify.log")
start_x_session || fail "no private X session"

# A session bus of our own, so the notifications go to this dunst and nowhere else.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/bus" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK || fail "openbox did not start"
dunst >"$work/dunst.log" 2>&1 &
pids+=($!)
wait_for 10 dunstctl is-paused || fail "dunst did not start"
dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" >"$work/notify.log" 2>&1 &
pids+=($!)

# Three cards, a reminder every minute, no short messages.
mkdir "$work/decks"
printf 'Word,meaning\napple,سيب\nbanana,موز\ncherry,گيلاس\n' >"$work/words.csv"
"$deck_tool" create "$work/decks/cards.mdb" --from "$work/words.csv" --cycle-time 1 --message-cycle 0 >/dev/null

start_program "$varzelun"
wait_for 10 window_shown || fail "the window did not come up"
window=$(main_window)

# The frame: the window manager's window that holds ours.
read -r area_x area_y area_width area_height < <(xprop -root _NET_WORKAREA | tr -d ',' | awk '{print $3, $4, $5, $6}')
expected="$((area_x + (area_width - 350) / 2)) $((area_y + (area_height - 300) / 2)) 350 300"
placed() { [ "$(geometry_of "$(parent_of "$window")")" = "$expected" ]; }
wait_for 5 placed || fail "the window with its frame is at $(geometry_of "$(parent_of "$window")"), not $expected (x y width height)"
echo "the window with its frame: $expected"

wait_for 10 tray_icon || fail "the tray icon was not embedded"
icon=$(tray_icon)
# The icon's mean colour: "blue" (image 0) or "amber" (image 1, blinking).
icon_colour() {
    import -window "$icon" -resize 1x1\! txt:- 2>/dev/null | awk 'NR == 2 {
        gsub(/[()]/, " "); split($2, c, ","); print (c[3] > c[1]) ? "blue" : "amber" }'
}
# The colours the icon shows in about 1.5 s, sorted, without repeats.
icon_colours() {
    for _ in 1 2 3 4 5 6; do
        icon_colour
        sleep 0.25
    done | sort -u | tr '\n' ' '
}

shot() { import -window "$window" "$work/$1.png"; }
differing() { compare -metric AE -fuzz 10% "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }
# Takes shot $1 once the window no longer looks like shot $2 and has settled.
shot_after_change() {
    changed() { shot "$1" && [ "$(differing "$1" "$2")" -ge 500 ]; }
    wait_for 5 changed "$1" "$2" || fail "the window still looks like $2"
    sleep 0.2
    shot "$1"
}

connect_deck "$window" "$work/decks/cards.mdb" || fail "the deck was not connected"
connected_at=$(date +%s)

# Page "Word" as "ليست كلمات" shows it (for comparison later), then page "Mean", then hide the window.
shot default
click "$window" 224 224
shot_after_change word default
click "$window" 170 196
shot_after_change mean word
xdotool windowactivate --sync "$window" key alt+F4
wait_for 5 window_hidden || fail "closing the window did not hide it"
[ "$(icon_colours)" = "blue " ] || fail "the icon blinks before the reminder"

# The reminder, a minute after connecting.
notified() { grep -q 'member=Notify' "$work/notify.log"; }
wait_for 80 notified || fail "no notification within 80 s of connecting"
echo "the reminder came $(($(date +%s) - connected_at)) s after connecting"
sleep 0.5
call=$(awk '/member=Notify/ {found = 1} found' "$work/notify.log")
body=$(printf 'string "كارت هايي آماده نمايش است\nلطفا كليك كنيد"')
for expected_part in 'string "Varzelun"' 'string "نمايش كلمه"' "$body" 'string "default"' 'int32 10000'; do
    [[ "$call" == *"$expected_part"* ]] || fail "the notification lacks: $expected_part"
done
wait_for 5 test "$(dunstctl count displayed)" -ge 1 || fail "dunst does not show the notification"
[ "$(icon_colours)" = "amber blue " ] || fail "the icon does not blink at the reminder"
window_hidden || fail "the reminder showed the window although the tray is there"
echo "dunst shows the reminder; the icon blinks"

# Its default action brings the window back on page "Word", and the blinking stops.
dunstctl action 0
wait_for 5 window_shown || fail "the notification's action did not bring the window back"
on_page_word() { shot reminded && [ "$(differing word reminded)" -lt 500 ]; }
wait_for 5 on_page_word || fail "the window is not on page Word ($(differing word reminded) pixels differ)"
[ "$(icon_colours)" = "blue " ] || fail "the icon still blinks"
echo "PASS"
