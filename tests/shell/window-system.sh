#!/usr/bin/env bash
# WindowSystemTest on real window systems, without a tray: under the headless Wayland compositor
# weston, and on a private X server without and with a window manager (openbox). Each run says what
# that window system does with a close request (hide or minimise) and whether it reports the active
# window. Skips (77) when weston or Xvfb is missing.
#
#   tests/shell/window-system.sh build/tests/shell/WindowSystemTest
set -euo pipefail
test_binary=$1
here="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=../../scripts/x-session.sh
source "$here/scripts/x-session.sh"
require_tools weston Xvfb trayer xdotool openbox xprop

export LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORMTHEME=generic
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY DISPLAY
wayland_runtime="$work/wayland-runtime"
mkdir -m 700 "$wayland_runtime"

run() {
    local name=$1
    shift
    echo "== $name"
    if ! env "$@" "$test_binary" >"$work/$name.log" 2>&1; then
        cat "$work/$name.log"
        fail "WindowSystemTest failed $name"
    fi
    grep -E '^(PASS|FAIL|SKIP|Totals)' "$work/$name.log"
}

# Wayland: weston's headless backend, its desktop shell, no tray and no panel to minimise to.
XDG_RUNTIME_DIR="$wayland_runtime" weston --backend=headless-backend.so --socket=wayland-varzelun --idle-time=0 \
    >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$wayland_runtime/wayland-varzelun" || fail "weston did not start"
fail_logs+=("weston:$work/weston.log")
run wayland XDG_RUNTIME_DIR="$wayland_runtime" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-varzelun \
    VARZELUN_EXPECT_CLOSE=hide

# X11 without a window manager (trayer is there, but the test's tray is a stand-in without a host):
# nothing could minimise the window.
start_x_session || fail "the X server did not start"
run x11-bare QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" VARZELUN_EXPECT_CLOSE=hide VARZELUN_EXPECT_ACTIVE=1

# X11 with a window manager: the window is minimised, and comes back active.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK || fail "openbox did not start"
run x11-openbox QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" VARZELUN_EXPECT_CLOSE=minimize VARZELUN_EXPECT_ACTIVE=1
echo "== the window systems passed"
