# Sourced by the scripts that drive the desktop program for real (the end-to-end tests, the
# screenshots, the shell benchmark): a private X server with a tray host, finding the program's
# windows and clicking them, and the clean-up.
#
#   source scripts/x-session.sh
#   require_tools Xvfb trayer xdotool   # exit 77 (skipped) when one is missing
#   start_x_session || exit 1           # DISPLAY now points at the private server; trayer runs
#   start_program "$varzelun"           # its output goes to "$work/varzelun.log"
#   wait_for 10 window_shown || fail "the window did not come up"
#   connect_deck "$(main_window)" "$deck" || fail "the deck was not connected"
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

# Ends a test that cannot run here with status 77 (ctest counts it as skipped).
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/install-deps.sh test installs it)"
            exit 77
        fi
    done
}

# Ends the script with FAIL, the program's output and the further logs named in fail_logs
# ("heading:file" pairs).
fail_logs=()
fail() {
    local log
    echo "FAIL: $*"
    echo "--- program output:"
    cat "$work/varzelun.log" 2>/dev/null || true
    for log in "${fail_logs[@]}"; do
        echo "--- ${log%%:*}:"
        cat "${log#*:}" 2>/dev/null || true
    done
    exit 1
}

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

# Starts the desktop program `$1` in "$work" with its output in "$work/varzelun.log"; its process
# id is in program_pid.
start_program() {
    (cd "$work" && exec "$1" >"$work/varzelun.log" 2>&1) &
    program_pid=$!
    pids+=("$program_pid")
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# The program's main window while it is shown (nothing when it is hidden).
main_window() { xdotool search --onlyvisible --name '^Varzelun - Dorvastik$'; }
window_shown() { [ -n "$(main_window)" ]; }
window_hidden() { [ -z "$(main_window)" ]; }

# The window that holds window $1 (a window manager's frame, the tray host's dock, or the root).
parent_of() { xwininfo -id "$1" -children | awk '/Parent window id:/ {print $4}'; }
# Where window $1 is on the screen and its size: "x y width height".
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# The tray icon: a small window of the program's class that the tray host has re-parented.
tray_icon() {
    local root id parent
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    for id in $(xdotool search --class Varzelun); do
        parent=$(parent_of "$id")
        if [ -n "$parent" ] && [ $((parent)) -ne $((root)) ] && [ "$(geometry_of "$id" | awk '{print $3}')" -le 64 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# A visible window of the program whose _NET_WM_WINDOW_TYPE names `$1` (the file dialog:
# _NET_WM_WINDOW_TYPE_DIALOG; the tray menu: any type), other than the windows $2...
program_window() {
    local type=$1 id
    shift
    for id in $(xdotool search --onlyvisible --class Varzelun); do
        case " $* " in *" $id "*) continue ;; esac
        if xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q "$type"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
dialog_window() { program_window _NET_WM_WINDOW_TYPE_DIALOG; }
dialog_closed() { ! dialog_window; }

# A left click at x y within window $1.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# Connects the card database `$2` as the user does: Button1 "اتصال به بانك" (84,182 90x25) of the
# main window `$1`, the path typed into the file dialog. Says on standard error what went wrong.
connect_deck() {
    local window=$1 deck=$2 dialog
    click "$window" 129 194
    wait_for 10 dialog_window || { echo "the file dialog did not open" >&2; return 1; }
    dialog=$(dialog_window)
    xdotool windowfocus --sync "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 15 "$deck"
    xdotool key Return
    wait_for 10 dialog_closed || { echo "the file dialog did not close" >&2; return 1; }
    sleep 0.3
    # The completion popup of the dialog may outlive it: a click on an empty spot takes it away.
    click "$window" 20 280
}
