#!/usr/bin/env bash
# End-to-end run of the Windows program varzelun.exe under Wine, on a private X server with a Wine
# desktop that has a task bar and a tray: a copy of the shared deck deck-basic.mdb is connected
# through the open-file dialog (its path typed), a batch of five cards is answered (right, wrong,
# right, wrong, right) with the keyboard, the end of the batch hides the window, a second start hands
# its request to the running program (the window comes back), Alt+F4 hides the window and a click on
# a balloon brings it back (Wine sends none: tray_notify posts the tray's notification to the
# window; before that, a "TaskbarCreated" leaves the tray usable), so does a double click on the tray
# icon, and the tray menu's "Exit" ends the program. Afterwards the oracle's `check` of the file
# finds nothing and its `dump` is the original's with exactly those five due keys changed, as the
# rescheduling rule gives them. Outputs and files are judged, never Wine's exit codes.
#
# usage: scripts/e2e-windows.sh [--screenshots] [BUILD_DIR]
#   BUILD_DIR (default build-windows) as scripts/build-windows.sh --tests made it. --screenshots
#   saves the three pages and the tray menu as docs/screenshots/windows-*.png.
# Exits 0 when everything held (or, saying SKIP and why, when the shared deck, its oracle or Java is
# not there), 1 with what failed. Uses a Wine prefix of its own in BUILD_DIR/e2e/wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
screenshots=no
build=""
for argument in "$@"; do
    case "$argument" in
    --screenshots) screenshots=yes ;;
    -*)
        echo "usage: $0 [--screenshots] [BUILD_DIR]" >&2
        exit 2
        ;;
    *) build=$argument ;;
    esac
done
build=${build:-build-windows}
[ -d "$build" ] || { echo "FAIL: no build folder $build (scripts/build-windows.sh --tests $build makes it)"; exit 1; }
build=$(cd "$build" && pwd)
program=$build/project/src/win32/varzelun.exe
notify=$build/project/tests/win32/tray_notify.exe
shared=$root/../shared
oracle_jar=$shared/oracle/mdb-oracle.jar

source "$root/scripts/x-session.sh"
# Without the shared deck and its oracle (and Java to run it) there is nothing to judge the file by.
if [ ! -f "$shared/fixtures/deck-basic.mdb" ] || [ ! -f "$oracle_jar" ] || ! command -v java >/dev/null; then
    echo "SKIP: the shared deck, the oracle or Java is not there ($shared/fixtures/deck-basic.mdb, $oracle_jar)"
    exit 0
fi
tools=(Xvfb xdotool wine wineserver winepath mdb-export)
[ "$screenshots" = no ] || tools+=(import)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh windows installs it)"
done
for file in "$program" "$notify"; do
    [ -f "$file" ] || fail "$file is missing (scripts/build-windows.sh --tests $build builds it)"
done

export WINEPREFIX=$build/e2e/wine WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
finish() {
    wineserver -k 2>/dev/null || true
    cleanup
}
trap finish EXIT

# The prefix, made once; Wine's Tahoma in its Fonts folder, without which Persian is drawn as boxes.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
fi
[ -d "$WINEPREFIX/drive_c/windows/Fonts" ] || fail "the Wine prefix $WINEPREFIX was not made"
for font in tahoma.ttf tahomabd.ttf; do
    [ -f "/usr/share/wine/fonts/$font" ] || fail "/usr/share/wine/fonts/$font is missing (Debian's fonts-wine)"
    cp "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

export LANG=C.UTF-8 LC_ALL=C.UTF-8
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
desktop_width=1024
desktop_height=768
desktop=(explorer "/desktop=varzelun-e2e,${desktop_width}x${desktop_height}")

mkdir "$work/decks"
deck=$work/decks/deck-basic.mdb
cp "$shared/fixtures/deck-basic.mdb" "$deck"
chmod u+w "$deck"
java -jar "$oracle_jar" dump "$deck" >"$work/before.tsv"

# The program starts in the deck's folder, so that the dialog opens there ("./").
started=$(date +%s%N)
(cd "$work/decks" && exec wine "${desktop[@]}" "$program" >"$work/varzelun.log" 2>&1) &
pids+=($!)
main_window() { xdotool search --onlyvisible --name '^Varzelun - Dorvastik$' 2>/dev/null | head -1; }
window_count() { xdotool search --name '^Varzelun - Dorvastik$' 2>/dev/null | wc -l; }
wait_for 60 window_shown || fail "the window did not come up"
echo "the window came up $((($(date +%s%N) - started) / 1000000)) ms after the start (Wine's desktop included)"
window=$(main_window)

shoot() {
    [ "$screenshots" = yes ] || return 0
    local x y
    read -r x y _ < <(geometry_of "$window")
    xdotool mousemove 0 0
    sleep 0.3
    import -window root -crop "350x300+$x+$y" +repage "$root/docs/screenshots/windows-$1.png"
    echo "docs/screenshots/windows-$1.png"
}
keys() {
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key --delay 60 "$@"
}

# "اتصال به بانك" has the focus: Enter opens the dialog; the path is typed into its name box.
dialog() { xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -1; }
dialog_closed() { [ -z "$(dialog)" ]; }
keys Return
wait_for 10 dialog || fail "the open-file dialog did not open"
xdotool windowactivate --sync "$(dialog)" >/dev/null 2>&1 || true
xdotool type --delay 15 "$(winepath -w "$deck")"
xdotool key Return
wait_for 10 dialog_closed || fail "the open-file dialog did not close"
shoot default

# The first five cards in due order (ltime, then Word) and what each answer gives them: a right
# answer adds the number of cards, a wrong one NumberCart, both plus the answers before it.
cards=$(awk -F '\t' '/^== /{table=substr($0, 4); next} table=="book" && $1 != "ID" {print}' "$work/before.tsv" | wc -l)
number_cart=$(awk -F '\t' '/^== /{table=substr($0, 4); next} table=="Setting" && $1 != "BName" {print $3; exit}' \
    "$work/before.tsv")
[ "$cards" -gt 5 ] && [ "$number_cart" = 5 ] || fail "deck-basic.mdb has $cards cards and NumberCart '$number_cart'"
answers=(right wrong right wrong right)
mapfile -t due < <(awk -F '\t' '/^== /{table=substr($0, 4); next} table=="book" && $1 != "ID" {print $3 "\t" $2 "\t" $1}' \
    "$work/before.tsv" | LC_ALL=C sort -t $'\t' -k1,1n -k2,2 | head -5)
declare -A expected
for i in 0 1 2 3 4; do
    IFS=$'\t' read -r ltime word id <<<"${due[i]}"
    step=$([ "${answers[i]}" = right ] && echo "$cards" || echo "$number_cart")
    expected[$id]=$((ltime + step + i))
    echo "card $id ($word): $ltime, answered ${answers[i]}: $((ltime + step + i))"
done
ltime_in_file() { mdb-export -d $'\t' -Q "$deck" book | awk -F '\t' -v id="$1" '$1 == id {print $3}'; }
answered() { [ "$(ltime_in_file "$1")" = "${expected[$1]}" ]; }

# "ليست كلمات" (Tab three times from "اتصال به بانك"), then "ديدن توضيحات" (the focus follows to it).
keys Tab Tab Tab Return
shoot word
keys Return
shoot mean
for i in 0 1 2 3 4; do
    IFS=$'\t' read -r _ word id <<<"${due[i]}"
    [ "$i" -eq 0 ] || keys Return # "ديدن توضيحات" on page "Word"
    # Page "Mean" comes up with the focus on the memo; Tab to "درست گفتم", once more to "اشتباه گفتم".
    if [ "${answers[i]}" = right ]; then keys Tab Return; else keys Tab Tab Return; fi
    wait_for 10 answered "$id" || fail "card $id ($word) has ltime $(ltime_in_file "$id"), not ${expected[$id]}"
done
echo "the batch is answered in the file"
wait_for 10 window_hidden || fail "the end of the batch did not hide the window"

# A second start hands its request to the running program and ends; the window comes back.
(cd "$work/decks" && exec wine "${desktop[@]}" "$program" >"$work/second.log" 2>&1) &
second=$!
pids+=("$second")
wait_for 30 window_shown || fail "a second start did not bring the window back"
second_ended() { ! kill -0 "$second" 2>/dev/null; }
wait_for 30 second_ended || fail "the second start did not end"
[ "$(window_count)" -eq 1 ] || fail "$(window_count) main windows after a second start"
echo "a second start brought the window back and ended"

# The program's desktop has the task bar: the tray_notify runs there find the window, and report
# into a file (a program on a Wine desktop has no standard output of its caller).
notify() {
    rm -f "$work/notify.txt"
    wine "${desktop[@]}" "$notify" "$1" "$(winepath -w "$work/notify.txt")" >/dev/null 2>&1 || true
    notified() { grep -q . "$work/notify.txt" 2>/dev/null; }
    wait_for 10 notified || fail "tray_notify $1 said nothing"
    grep -q "^posted $1" "$work/notify.txt" || fail "tray_notify: $(cat "$work/notify.txt")"
}

# "TaskbarCreated" while the icon is still there: the icon stays usable, so a close request still
# hides the window to the tray (without a tray it would only be minimised).
notify taskbar-created
# Alt+F4 only hides the window; a click on a balloon brings it back.
keys alt+F4
wait_for 10 window_hidden || fail "Alt+F4 did not hide the window"
notify balloon-click
wait_for 10 window_shown || fail "a click on a balloon did not bring the window back"
echo "Alt+F4 hid the window (also after TaskbarCreated), a click on a balloon brought it back"

# The icon is the right-most of the task bar's notification area: a double click on it brings the
# hidden window back.
icon_x=$((desktop_width - 12))
icon_y=$((desktop_height - 10))
keys alt+F4
wait_for 10 window_hidden || fail "Alt+F4 did not hide the window again"
xdotool mousemove "$icon_x" "$icon_y" click --repeat 2 --delay 80 1
wait_for 10 window_shown || fail "a double click on the tray icon did not bring the window back"
echo "a double click on the tray icon brought the window back"

# The tray menu: a right click on the icon.
window=$(main_window)
menu_shot() {
    [ "$screenshots" = yes ] || return 0
    sleep 0.3
    import -window root -crop "240x120+$((desktop_width - 240))+$((desktop_height - 120))" +repage \
        "$root/docs/screenshots/windows-tray-menu.png"
    echo "docs/screenshots/windows-tray-menu.png"
}
xdotool mousemove "$icon_x" "$icon_y" click 3
menu_shot
# The menu's last item, "Exit", ends the program.
xdotool key --delay 100 Up Return
program_gone() { [ "$(window_count)" -eq 0 ]; }
wait_for 20 program_gone || fail "the tray menu's Exit did not end the program"
echo "the tray menu's Exit ended the program"
wineserver -w 2>/dev/null || true

# The file: sound, and the original with exactly the five due keys changed.
java -jar "$oracle_jar" check "$deck" >"$work/check.txt" 2>&1 || true
[ "$(cat "$work/check.txt")" = ok ] || fail "the oracle's check of the deck: $(cat "$work/check.txt")"
java -jar "$oracle_jar" dump "$deck" >"$work/after.tsv"
awk -F '\t' -v OFS='\t' -v changes="$(for id in "${!expected[@]}"; do printf '%s=%s ' "$id" "${expected[$id]}"; done)" '
    BEGIN { n = split(changes, pairs, " "); for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); want[kv[1]] = kv[2] } }
    /^== / { table = substr($0, 4) }
    table == "book" && ($1 in want) { $3 = want[$1] }
    { print }' "$work/before.tsv" >"$work/expected.tsv"
diff "$work/expected.tsv" "$work/after.tsv" >"$work/diff.txt" ||
    fail "the oracle's dump differs from the expected one:
$(cat "$work/diff.txt")"
echo "the oracle finds the deck sound, with exactly the five answers in it"
echo "PASS"
