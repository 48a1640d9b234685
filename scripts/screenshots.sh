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
start_x_session || fail "no private X session"

cp "$build/samples/sample.mdb" "$work/sample.mdb"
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

connect_deck "$window" "$work/sample.mdb" || fail "the sample deck was not connected"
shoot default
click "$window" 224 224 # "ليست كلمات"
shoot word
click "$window" 170 196 # "ديدن توضيحات"
shoot mean
