#!/usr/bin/env bash
# The Windows part of the test command: builds for Windows (scripts/build-windows.sh --tests, with the
# installer and the zip) in WINDOWS_BUILD (default build-windows), runs the Qt-free suites and the
# window library's tests there under Wine, headless, in the build's own Wine prefix, and lists every
# test that does not run under Wine with the reason (tests/not-under-wine.txt, then the tests that
# skipped). Then, on this side, the programs Wine cannot start judge what the Windows tool wrote:
# varzelun-deck.exe makes, imports into, answers and renumbers a deck, the Linux tool (in LINUX_BUILD,
# default build; built there when missing) does the same in another folder, and their outputs, the
# oracle's check and dump and mdb-export of both decks must agree. Last, when the installer was made,
# it installs and uninstalls silently in the prefix, and the files, the shortcut and the registry
# keys are checked. Last, varzelun.exe runs end to end on a private X server (scripts/e2e-windows.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
windows=${1:-build-windows}
linux=${2:-build}
jobs=${JOBS:-$(nproc)}

JOBS=$jobs "$root/scripts/build-windows.sh" --tests "$windows"
windows=$(cd "$windows" && pwd)
project=$windows/project

export WINEPREFIX=$project/wine WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true' EXIT

exclusions=$root/tests/not-under-wine.txt
echo "Not run under Wine:"
grep -v '^#' "$exclusions" | grep . | awk -F'\t' '{ printf "  %s: %s\n", $1, $2 }'
pattern=$(grep -v '^#' "$exclusions" | grep . | cut -f1 | grep -v '^tests/' | paste -sd'|')

echo "== the Windows tests under Wine"
# One Wine server, and Wine's own services, for the whole run, started here with no test's output
# open: a test whose process started just as an idle server shut down failed without running, and
# services that the first test started kept its output pipe open, so that ctest waited for it.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
ctest --test-dir "$project" --output-on-failure --no-tests=error -j"$jobs" -E "$pattern"
# Each skipped test with the reason it printed (GoogleTest's "FILE:LINE: Skipped" and the next line).
echo "Skipped under Wine:"
awk '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); sub(/  # GetParam.*/, ""); name = $0 }
     found { print "  " name ": " $0; found = 0 }
     /: Skipped$/ { found = 1 }' "$project/Testing/Temporary/LastTest.log" | sort -t: -k2 | uniq

echo "== what varzelun-deck.exe writes, judged on this side"
if [ ! -x "$linux/src/tools/varzelun-deck" ]; then
    cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$linux" -j"$jobs" --target varzelun-deck >/dev/null
fi
deck_linux=$(cd "$linux" && pwd)/src/tools/varzelun-deck
deck_windows=$project/src/tools/varzelun-deck.exe
oracle=(java -jar "$root/../shared/oracle/mdb-oracle.jar")
work=$windows/interop
rm -rf "$work"
mkdir -p "$work"
printf 'Word,meaning,synonym\nvelvet,مخمل,\nabandon,,give up\n"quoted, word","a ""b""\nc",\n' >"$work/more.csv"
# The same steps on each side, in a folder of its own and by relative names, so that every message is
# the same text; each step's standard output and error are kept, with the exit status.
for side in windows linux; do
    mkdir "$work/$side"
    cp "$root/samples/words.csv" "$root/samples/messages.txt" "$work/more.csv" "$work/$side/"
    if [ "$side" = windows ]; then tool=(wine "$deck_windows"); else tool=("$deck_linux"); fi
    (
        cd "$work/$side"
        step=0
        while IFS= read -r line; do
            step=$((step + 1))
            read -ra arguments <<<"$line"
            status=0
            "${tool[@]}" "${arguments[@]}" >"out.$step" 2>"err.$step" </dev/null || status=$?
            echo "$status" >"status.$step"
        done <<'STEPS'
create deck.mdb --from words.csv --messages messages.txt --cycle-time 15
import deck.mdb --from more.csv --update
add deck.mdb --word dusk --meaning غروب
review deck.mdb RRWRW
renumber deck.mdb --yes
review deck.mdb WR --fast
due deck.mdb
export deck.mdb book
export deck.mdb payam
check deck.mdb
tables deck.mdb
schema deck.mdb book
index deck.mdb book ID
STEPS
    )
done
for file in "$work/linux/"{out,err,status}.*; do
    if ! cmp -s "$file" "$work/windows/${file##*/}"; then
        echo "varzelun-deck.exe and varzelun-deck differ in ${file##*/}:" >&2
        diff "$file" "$work/windows/${file##*/}" >&2 || true
        exit 1
    fi
done
if [ -f "${oracle[2]}" ] && command -v java >/dev/null; then
    "${oracle[@]}" check "$work/windows/deck.mdb"
    diff <("${oracle[@]}" dump "$work/linux/deck.mdb") <("${oracle[@]}" dump "$work/windows/deck.mdb")
else
    echo "Not judged by the oracle: ${oracle[2]} or java is missing."
fi
if command -v mdb-export >/dev/null; then
    for table in book payam Setting; do
        diff <(mdb-export "$work/linux/deck.mdb" "$table") <(mdb-export "$work/windows/deck.mdb" "$table")
    done
else
    echo "Not judged by mdbtools: mdb-export is not installed."
fi
"$deck_linux" check "$work/windows/deck.mdb" >/dev/null
echo "varzelun-deck.exe: the same output and the same deck as varzelun-deck, $(ls "$work/linux"/status.* | wc -l) steps"

echo "== the installer, silently under Wine"
installer=$(find "$windows" -maxdepth 1 -name 'varzelun-*-setup.exe' | head -1)
# The check waits for the server to end after each step: the one kept for the tests goes first.
wineserver -k
if [ -z "$installer" ]; then
    echo "No installer was made (varzelun.exe was not built): not checked."
else
    "$root/scripts/check-windows-installer.sh" "$installer"
fi

echo "== varzelun.exe end to end under Wine"
"$root/scripts/e2e-windows.sh" "$windows"
