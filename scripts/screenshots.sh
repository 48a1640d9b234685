#!/usr/bin/env bash
# Makes the README's screenshots of the three pages of the window with the sample card database:
# docs/screenshots/default.png, word.png and mean.png, and of the cards window: cards-empty.png
# before a deck is connected, cards.png with the sample deck and cards-search.png with a search typed
# in Persian, cards-pane.png with a card being corrected in the pane beside the table,
# cards-refusal.png with a refused edit, cards-exported.png after an export, and of its dialogs:
# cards-new.png (New card database...), cards-import.png (the import of a word list without a
# header: its column map, the first cards as they will land and the refused lines) and
# cards-export.png (the save dialog of Export...). Runs the program on a private X server with a
# tray host, connects a copy of the sample deck through the file dialog, walks the pages and opens
# the cards window with Ctrl+E.
#
# usage: scripts/screenshots.sh [BUILD_FOLDER]    (default: build; it is built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
scripts/install-deps.sh test
if [ ! -x "$build/src/shell/varzelun" ] || [ ! -f "$build/samples/sample.mdb" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target varzelun sample_deck
fi
varzelun=$(cd "$build" && pwd)/src/shell/varzelun

source scripts/x-session.sh
start_x_session || fail "no private X session"
# The cards window keeps its size in the settings: those of this session, not the user's.
export XDG_CONFIG_HOME=$work/config

cp "$build/samples/sample.mdb" "$work/sample.mdb"
mkdir "$work/export"
start_program "$varzelun"
wait_for 10 window_shown || fail "the window did not come up"
window=$(main_window)
shoot() {
    local x y
    read -r x y _ < <(geometry_of "$window")
    xdotool mousemove 0 0
    sleep 0.3
    import -window root -crop "350x300+$x+$y" +repage "$root/docs/screenshots/$1.png"
    echo "docs/screenshots/$1.png"
}

cards_window() { xdotool search --onlyvisible --name 'كارت ها - Varzelun$'; }
shoot_cards() {
    local cards x y width height
    cards=$(cards_window)
    read -r x y width height < <(geometry_of "$cards")
    xdotool mousemove 0 0
    sleep 0.5
    import -window root -crop "${width}x${height}+$x+$y" +repage "$root/docs/screenshots/$1.png"
    echo "docs/screenshots/$1.png"
}
open_cards() {
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+e
    wait_for 10 cards_window || fail "Ctrl+E did not open the cards window"
    xdotool windowfocus --sync "$(cards_window)"
}
cards_closed() { ! cards_window; }
close_cards() {
    xdotool key ctrl+w
    wait_for 10 cards_closed || fail "Ctrl+W did not close the cards window"
}

# The dialog shown now, alone.
shoot_dialog() {
    local dialog x y width height
    wait_for 10 dialog_window || fail "no dialog for $1"
    dialog=$(dialog_window)
    read -r x y width height < <(geometry_of "$dialog")
    xdotool mousemove 0 0
    sleep 0.5
    import -window root -crop "${width}x${height}+$x+$y" +repage "$root/docs/screenshots/$1.png"
    echo "docs/screenshots/$1.png"
}

open_cards
shoot_cards cards-empty
# "New card database...", the left one of the empty page's two buttons in the middle of the window.
read -r _ _ cards_width cards_height < <(geometry_of "$(cards_window)")
click "$(cards_window)" $((cards_width / 2 - 67)) $((cards_height / 2 + 8))
shoot_dialog cards-new
xdotool key Escape
wait_for 10 dialog_closed || fail "the new deck dialog did not close"
xdotool windowfocus --sync "$(cards_window)"
close_cards

connect_deck "$window" "$work/sample.mdb" || fail "the sample deck was not connected"
shoot default
click "$window" 224 224 # "ليست كلمات"
shoot word
click "$window" 170 196 # "ديدن توضيحات"
shoot mean

open_cards
shoot_cards cards
xdotool key ctrl+f
printf '%s' "کردن" | xclip -selection clipboard 2>/dev/null
xdotool key ctrl+v Down
shoot_cards cards-search

# The search cleared, the second card current, and its explanation being corrected in the pane.
xdotool key ctrl+f ctrl+a BackSpace Down Down F6 Tab Tab Tab ctrl+End
xdotool type --delay 15 " (of a ship, a plan)"
shoot_cards cards-pane

# A refused edit: the pane's correction dropped, the first card's word emptied.
xdotool key Escape
xdotool key ctrl+f
xdotool key ctrl+a BackSpace Down
xdotool key F2 ctrl+a BackSpace Return
sleep 0.3
shoot_cards cards-refusal
xdotool key Escape

# Export...: the save dialog with the deck's name, then the status line with the path written.
xdotool key ctrl+shift+e
shoot_dialog cards-export
xdotool windowfocus --sync "$(dialog_window)"
xdotool key ctrl+a
xdotool type --delay 15 "$work/export/sample.csv"
xdotool key Return
wait_for 10 dialog_closed || fail "the save dialog did not close"
wait_for 10 test -s "$work/export/sample.csv" || fail "Export... wrote nothing"
shoot_cards cards-exported

# Import...: a word list without a header chosen in the file dialog, then its column map, the first
# cards and the plan.
cat >"$work/words.csv" <<'EOF'
brave,شجاع,"bold, fearless",Ready to face danger or pain.,The brave girl saved her brother.
calm,آرام,"quiet, still",Not excited or worried.,The sea was calm this morning.
dawn,سپيده دم,daybreak,The first light of the day.,We left the house at dawn.
eager,مشتاق,keen,Wanting very much to do something.,The children were eager to start.
,بدون كلمه,,,
fierce,خشن,"wild, violent",Angry and ready to attack.,A fierce dog guarded the gate.
EOF
xdotool windowfocus --sync "$(cards_window)"
xdotool key ctrl+i
wait_for 10 dialog_window || fail "the file dialog of Import... did not open"
xdotool windowfocus --sync "$(dialog_window)"
xdotool key ctrl+a
xdotool type --delay 15 "$work/words.csv"
xdotool key Return
wait_for 10 dialog_closed || true
sleep 0.5
shoot_dialog cards-import
xdotool key Escape
