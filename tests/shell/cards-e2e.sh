#!/usr/bin/env bash
# End-to-end test of the cards window on a private X server, with real key events on a copy of a
# shared deck: `varzelun --cards DECK`, a search typed in Persian (Persian kaf, the deck has the
# Arabic one), a meaning corrected in place, a card added on the blank row, one removed and brought
# back with Ctrl+Z, a word list imported, undone with Ctrl+Z and redone with Ctrl+Shift+Z, and a
# meaning corrected in the card pane beside the table (F6, Ctrl+Enter). Afterwards the independent checker finds every index of
# the file sound, and its dump of book is the first one with exactly those changes.
#
# usage: cards-e2e.sh VARZELUN SHARED_DIR    (exit 77: a needed tool or file is missing)
set -euo pipefail

varzelun=$1
shared=$2

source "$(dirname "$0")/../../scripts/x-session.sh"
require_tools Xvfb trayer xdotool xwininfo xprop xclip java
oracle_jar=$shared/oracle/mdb-oracle.jar
source_deck=$shared/fixtures/deck-basic.mdb
for needed in "$oracle_jar" "$source_deck"; do
    if [ ! -f "$needed" ]; then
        echo "SKIP: no $needed"
        exit 77
    fi
done
oracle() { java -jar "$oracle_jar" "$@"; }

start_x_session || fail "no private X session"
# The cards window keeps its size in the settings: those of this session, not the user's.
export XDG_CONFIG_HOME=$work/config
deck=$work/deck.mdb
cp "$source_deck" "$deck"
chmod u+w "$deck"
oracle dump "$deck" book --sort >"$work/before.tsv"
(cd "$work" && exec "$varzelun" --cards "$deck" >"$work/varzelun.log" 2>&1) &
program_pid=$!
pids+=("$program_pid")

cards_window() { xdotool search --onlyvisible --name 'deck.mdb - كارت ها'; }
wait_for 10 cards_window || fail "the cards window did not come up"
window=$(cards_window)
xdotool windowfocus --sync "$window"
sleep 0.3

# Pastes UTF-8 text where the focus is, as `xdotool type` of Persian is unreliable.
paste() {
    printf "%s" "$1" | xclip -selection clipboard 2>/dev/null
    sleep 0.1
    xdotool key ctrl+v
}
row_of() { oracle dump "$deck" book | awk -F '\t' -v word="$1" '$2 == word'; }
meaning_of() { row_of "$1" | cut -f4; }

# Search for "کوتاه" with the Persian kaf: it finds "brief", whose meaning has the Arabic one.
xdotool key ctrl+f
paste "کوتاه"
sleep 0.3
# Down takes the first match into the table; Tab moves to its meaning; F2 edits it; Enter writes.
xdotool key Down Tab F2 ctrl+a
paste "کوتاه، خلاصه"
xdotool key Return
corrected() { [ "$(meaning_of brief)" = "کوتاه، خلاصه" ]; }
wait_for 10 corrected || fail "brief's meaning is '$(meaning_of brief)'"
echo "corrected the meaning of brief"

# Ctrl+N: the Word cell of the blank row; Tab to the meaning; Enter writes the new card.
xdotool key Escape ctrl+f ctrl+a BackSpace
sleep 0.3
xdotool key ctrl+n
xdotool type --delay 15 zealous
xdotool key Tab
paste "پرشور"
xdotool key Return
added() { [ -n "$(row_of zealous)" ]; }
wait_for 10 added || fail "zealous was not added"
echo "added zealous: $(row_of zealous | cut -f1-4)"

# Delete removes the selected card after a confirmation; Ctrl+Z brings it back.
xdotool key ctrl+f
xdotool type --delay 15 candid
sleep 0.3
xdotool key Down Delete
wait_for 10 dialog_window || fail "no confirmation before removing"
confirmation=$(dialog_window)
xdotool windowfocus --sync "$confirmation"
xdotool key Return
removed() { [ -z "$(row_of candid)" ]; }
wait_for 10 removed || fail "candid was not removed"
echo "removed candid"
xdotool windowfocus --sync "$window"
xdotool key ctrl+z
restored() { [ -n "$(row_of candid)" ]; }
wait_for 10 restored || fail "Ctrl+Z did not bring candid back"
echo "brought candid back: $(row_of candid | cut -f1-3)"

# Import a word list: one new word and one the deck has, which is skipped.
printf 'Word,meaning\r\nzenith,"اوج"\r\nBRIEF,"something else"\r\n' >"$work/words.csv"
xdotool key ctrl+i
wait_for 10 dialog_window || fail "the file dialog did not open"
file_dialog=$(dialog_window)
xdotool windowfocus --sync "$file_dialog"
xdotool key ctrl+a
xdotool type --delay 15 "$work/words.csv"
xdotool key Return
import_dialog() { xdotool search --onlyvisible --name 'وارد كردن كارت ها'; }
wait_for 10 import_dialog || fail "the import dialog did not open"
plan=$(import_dialog)
xdotool windowfocus --sync "$plan"
sleep 0.3
xdotool key Return
imported() { [ -n "$(row_of zenith)" ]; }
wait_for 10 imported || fail "zenith was not imported"
echo "imported zenith: $(row_of zenith | cut -f1-4)"

# The import is one step: Ctrl+Z takes zenith out again, Ctrl+Shift+Z puts it back as it was.
xdotool windowfocus --sync "$window"
imported_row=$(row_of zenith)
xdotool key ctrl+z
not_imported() { [ -z "$(row_of zenith)" ]; }
wait_for 10 not_imported || fail "Ctrl+Z did not undo the import"
echo "undid the import"
xdotool key ctrl+shift+z
reimported() { [ "$(row_of zenith)" = "$imported_row" ]; }
wait_for 10 reimported || fail "Ctrl+Shift+Z did not redo the import: '$(row_of zenith)'"
echo "redid the import: $(row_of zenith | cut -f1-4)"

# The pane: F6 goes into the word's field, Tab to the meaning, Ctrl+Enter writes the card.
xdotool key ctrl+f ctrl+a
xdotool type --delay 15 zealous
sleep 0.3
xdotool key Down F6 Tab ctrl+a
paste "پرشور، مشتاق"
xdotool key ctrl+Return
in_pane() { [ "$(meaning_of zealous)" = "پرشور، مشتاق" ]; }
wait_for 10 in_pane || fail "zealous's meaning is '$(meaning_of zealous)'"
echo "corrected the meaning of zealous in the pane"

# The file: sound, and the first dump with exactly these changes. The new cards take the next IDs
# and due keys below the smallest, which was -3.
oracle check "$deck" >"$work/check.txt" || { cat "$work/check.txt"; fail "the checker found problems"; }
grep -qx ok "$work/check.txt" || { cat "$work/check.txt"; fail "the checker did not say ok"; }
last_id=$(awk -F '\t' 'NR > 1 && $1 > max {max = $1} END {print max}' "$work/before.tsv")
{
    awk -F '\t' -v OFS='\t' 'NR > 1 && $2 == "brief" {$4 = "کوتاه، خلاصه"} NR > 1 {print}' "$work/before.tsv"
    printf '%s\tzealous\t-4\tپرشور، مشتاق\t\t\t\n' $((last_id + 1))
    printf '%s\tzenith\t-5\tاوج\t\t\t\n' $((last_id + 2))
} | LC_ALL=C sort >"$work/expected.tsv"
oracle dump "$deck" book --sort | tail -n +2 | LC_ALL=C sort >"$work/after.tsv"
diff "$work/expected.tsv" "$work/after.tsv" || fail "the deck holds other changes than those made"
echo "PASS"
