#!/usr/bin/env bash
# Makes the README's screenshots of the three pages of the window with the sample card database:
# docs/screenshots/default.png, word.png and mean.png. Runs the program on a private X server with a
# tray host, connects a copy of samples/sample.mdb through the file dialog and walks the pages.
#
# usage: scripts/screenshots.sh [BUILD_FOLDER]    (default: build; it is built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
scripts/install-deps.sh test
if [ ! -x "$build/src/shell/varzelun" ] || [ ! -f samples/sample.mdb ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)" --target varzelun sample_deck
fi
varzelun=$(cd "$build" && pwd)/src/shell/varzelun

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
wait_for() {
    local tries=$(($1 * 20))
    shift
    for ((try = 0; try < tries; try++)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.05
    done
    echo "timed out: $*" >&2
    return 1
}

export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=generic LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=disabled:
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/display"
export DISPLAY=:$(cat "$work/display")
trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xdotool search --class trayer

cp samples/sample.mdb "$work/sample.mdb"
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
