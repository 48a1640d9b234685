#!/usr/bin/env bash
# End-to-end test of the desktop program on a private X server with a real tray host: the tray icon is
# embedded, the real file dialog connects a card database, one card goes through the three buttons and
# its new ltime is in the file, the end of the batch hides the window, the tray menu brings it back,
# Esc hides it again, a double click on the icon brings it back, and the menu's Exit ends the program.
#
# usage: e2e.sh VARZELUN VARZELUN_DECK WRITE_DECK    (exit 77: a needed tool is missing)
set -euo pipefail

varzelun=$1
deck_tool=$2
write_deck=$3

source "$(dirname "$0")/../../scripts/x-session.sh"
require_tools Xvfb trayer xdotool xwininfo xprop
start_x_session || fail "no private X session"

mkdir "$work/decks"
"$write_deck" "$work/decks/cards.mdb"
start_program "$varzelun"

wait_for 10 window_shown || fail "the window did not come up"
window=$(main_window)
wait_for 10 tray_icon || fail "the tray icon was not embedded"
icon=$(tray_icon)
echo "window $window, tray icon $icon"

connect_deck "$window" "$work/decks/cards.mdb" || fail "the deck was not connected"
wait_for 10 window_shown || fail "the window is gone after connecting"

# Button5 "ليست كلمات", Button2 "ديدن توضيحات", BitBtn1 "درست گفتم": apple (ltime 3) gets + 3 cards.
click "$window" 224 224
sleep 0.2
click "$window" 170 196
sleep 0.2
click "$window" 116 258
# `varzelun-deck due` lists every card as: ltime, Word, ID (tab-separated).
ltime_of() {
    "$deck_tool" due "$work/decks/cards.mdb" | awk -F '\t' -v word="$1" '$2 == word {print $1}'
}
apple_moved() { [ "$(ltime_of apple)" = 6 ]; }
wait_for 5 apple_moved || fail "apple's ltime is $(ltime_of apple), not 6"
echo "apple's ltime is 6"

# The second answer (banana) ends the batch of two: the window goes to the tray.
click "$window" 170 196
sleep 0.2
click "$window" 116 258
wait_for 5 window_hidden || fail "the end of the batch did not hide the window"
[ "$(ltime_of banana)" = 9 ] || fail "banana's ltime is $(ltime_of banana), not 9"

# The tray menu's "Show" brings it back.
xdotool mousemove --window "$icon" 11 15 click 3
wait_for 5 program_window _NET_WM_WINDOW_TYPE "$window" "$icon" || fail "the tray menu did not open"
menu=$(program_window _NET_WM_WINDOW_TYPE "$window" "$icon")
click "$menu" 30 13
wait_for 5 window_shown || fail "the menu's Show did not bring the window back"
echo "hidden at the end of the batch and brought back from the tray menu"

# Esc on page "Default" presses "كوچك " and hides; a double click on the icon brings the window back.
xdotool windowfocus --sync "$window"
xdotool key Escape
wait_for 5 window_hidden || fail "Esc did not hide the window"
xdotool mousemove --window "$icon" 11 15 click --repeat 2 --delay 80 1
wait_for 5 window_shown || fail "a double click on the icon did not bring the window back"
echo "Esc hid the window, a double click brought it back"

# The menu's "Exit" ends the program.
xdotool mousemove --window "$icon" 11 15 click 3
wait_for 5 program_window _NET_WM_WINDOW_TYPE "$window" "$icon" || fail "the tray menu did not open again"
menu=$(program_window _NET_WM_WINDOW_TYPE "$window" "$icon")
height=$(xwininfo -id "$menu" | awk '/Height:/ {print $2}')
click "$menu" 30 $((height * 3 / 4))
wait_for 10 program_ended || fail "Exit did not end the program"
echo "PASS"
