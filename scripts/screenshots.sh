#!/usr/bin/env bash
# Makes the README's screenshots of the three pages of the window with the sample card database:
# docs/screenshots/default.png, word.png and mean.png. Runs the program on a private X server with a
# tray host, connects a copy of the sample deck through the file dialog and walks the pages.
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
start_x_session

cp "$build/samples/sample.mdb" "$work/sample.mdb"
(cd "$work" && exec "$varzelun" >/dev/null 2>&1) &
pids+=($!)
main_window() { xdotool search --onlyvisible --name '^Varzelun - Dorvastik$'; }
wait_for 10 main_window
window=$(main_window)
dialog_window() {
    local id
    for id in $(xdotool search --onlyvisible --class Varzelun); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$id" && return 0
    done
    return 1
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
shoot() {
    local x y
    x=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ {print $4}')
    y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y:/ {print $4}')
    xdotool mousemove 0 0
    sleep 0.3
    import -window root -crop "350x300+$x+$y" +repage "$root/docs/screenshots/$1.png"
    echo "docs/screenshots/$1.png"
}

click 129 194 # "اتصال به بانك"
wait_for 10 dialog_window
dialog=$(dialog_window)
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 15 "$work/sample.mdb"
xdotool key Return
dialog_closed() { ! dialog_window; }
wait_for 10 dialog_closed
click 20 280 # takes away the dialog's completion popup, if it stayed
shoot default
click 224 224 # "ليست كلمات"
shoot word
click 170 196 # "ديدن توضيحات"
shoot mean
