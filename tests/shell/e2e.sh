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

for tool in Xvfb trayer xdotool xwininfo xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh test installs it)"
        exit 77
    fi
done

source "$(dirname "$0")/../../scripts/x-session.sh"
fail() {
    echo "FAIL: $*"
    echo "--- program output:"
    cat "$work/varzelun.log" 2>/dev/null || true
    exit 1
}
start_x_session || fail "no private X session"

mkdir "$work/decks"
"$write_deck" "$work/decks/cards.mdb"

(cd "$work" && exec "$varzelun" >"$work/varzelun.log" 2>&1) &
varzelun_pid=$!
pids+=($varzelun_pid)

main_window() { xdotool search --onlyvisible --name '^Varzelun - Dorvastik$'; }
window_shown() { [ -n "$(main_window)" ]; }
window_hidden() { [ -z "$(main_window)" ]; }
root_id=$(xwininfo -root | awk '/Window id:/ {print $4}')
# The tray icon: a window of the program's class that the host has re-parented.
tray_icon() {
    local id parent
    for id in $(xdotool search --class Varzelun); do
        parent=$(xwininfo -id "$id" -children | awk '/Parent window id:/ {print $4}')
        if [ -n "$parent" ] && [ $((parent)) -ne $((root_id)) ] && [ "$(xwininfo -id "$id" | awk '/Width:/ {print $2}')" -le 64 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
# The visible windows of the program other than `$1`... (the menu, the dialog).
other_window() {
    local id
    for id in $(xdotool search --onlyvisible --class Varzelun); do
        case " $* " in *" $id "*) continue ;; esac
        if xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q "$type"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

wait_for 10 window_shown || fail "the window did not come up"
window=$(main_window)
wait_for 10 tray_icon || fail "the tray icon was not embedded"
icon=$(tray_icon)
echo "window $window, tray icon $icon"

# Button1, "اتصال به بانك", at 84,182 90x25: the file dialog.
click "$window" 129 194
type=_NET_WM_WINDOW_TYPE_DIALOG
wait_for 10 other_window "$window" "$icon" || fail "the file dialog did not open"
dialog=$(other_window "$window" "$icon")
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 15 "$work/decks/cards.mdb"
xdotool key Return
wait_for 10 window_shown || fail "the window is gone after connecting"
sleep 0.2
# The completion popup of the dialog may outlive it: a click on an empty spot takes it away.
click "$window" 20 280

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
type=_NET_WM_WINDOW_TYPE
wait_for 5 other_window "$window" "$icon" || fail "the tray menu did not open"
menu=$(other_window "$window" "$icon")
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
wait_for 5 other_window "$window" "$icon" || fail "the tray menu did not open again"
menu=$(other_window "$window" "$icon")
height=$(xwininfo -id "$menu" | awk '/Height:/ {print $2}')
click "$menu" 30 $((height * 3 / 4))
program_ended() { ! kill -0 "$varzelun_pid" 2>/dev/null; }
wait_for 10 program_ended || fail "Exit did not end the program"
echo "PASS"
