# Sourced by the scripts that drive the desktop program for real (the end-to-end test, the
# screenshots, the shell benchmark): a private X server with a tray host, and the clean-up.
#
#   source scripts/x-session.sh
#   start_x_session || exit 1     # DISPLAY now points at the private server; trayer runs
#   ... "$work" is a scratch folder; append the ids of further background processes to pids ...
#
# Everything started is ended, last first, and "$work" removed when the script exits.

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

# Polls every 50 ms until the command succeeds or `seconds` pass.
wait_for() {
    local tries=$(($1 * 20))
    shift
    for ((try = 0; try < tries; try++)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# Qt on X11 with its generic theme, no session bus (a developer's own bus would switch Qt to the
# D-Bus tray), then Xvfb on a free display and trayer as the tray host.
start_x_session() {
    export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=generic LANG=C.UTF-8 LC_ALL=C.UTF-8
    export XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=disabled:
    unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    wait_for 10 test -s "$work/display" || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=:$(cat "$work/display")
    trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 >"$work/trayer.log" 2>&1 &
    pids+=($!)
    wait_for 10 xdotool search --class trayer || { echo "trayer did not start" >&2; return 1; }
}
