#!/usr/bin/env bash
# Runs the desktop program's timings on a private X server with a tray host (as the end-to-end test
# does): start-up, idle memory and wake-ups with the sample deck, answers on the 100,000-card deck.
#
# usage: bench/shell-bench.sh BUILD_FOLDER [IDLE_SECONDS]   (the build needs VARZELUN_BUILD_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
idle_seconds=${2:-60}
bench=$build/bench/shell_bench
shared=$(sed -n 's/^VARZELUN_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")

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

export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=generic LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=disabled:
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

"$bench" startup 20
"$bench" idle samples/sample.mdb "$idle_seconds"
if [ -f "$shared/fixtures/deck-large-100k.mdb" ]; then
    "$bench" answer "$shared/fixtures/deck-large-100k.mdb" 200
else
    echo "skipped the answers: no deck-large-100k.mdb under $shared/fixtures"
fi
