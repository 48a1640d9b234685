#!/usr/bin/env bash
# Times `varzelun-deck export` of the book table and `varzelun-deck renumber --yes` (on a copy) of the
# 100,000-card reference deck: varzelun-deck.exe under Wine against the Linux build, as whole
# processes writing to /dev/null, alternating round by round. Prints the median of each and the
# ratios measured in this one run, and what starting the tool costs on each side (`--help`), the part
# of the difference that is not the work. The Wine server is kept running for the whole run, so that
# no round pays for starting it.
#
#   scripts/bench-windows.sh [BUILD_DIR [WINDOWS_BUILD_DIR [ROUNDS]]]   (default: build build-windows 11)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
windows=${2:-build-windows}
rounds=${3:-11}
bench=bench-windows
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh

exe=$windows/project/src/tools/varzelun-deck.exe
[ -f "$exe" ] || { echo "$bench: build varzelun-deck.exe in $windows first (scripts/build-windows.sh)" >&2; exit 1; }
WINEPREFIX=$(cd "$windows" && pwd)/project/wine
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineserver -p
linux_copy="$work/linux.mdb"
wine_copy="$work/wine.mdb"
cp "$deck" "$linux_copy"
cp "$deck" "$wine_copy"

# The same bytes both ways, or the times compare different work.
cmp <("$tool" export "$deck" book) <(wine "$exe" export "$deck" book) ||
    { echo "$bench: the two exports differ" >&2; exit 1; }

linux_start=() wine_start=() linux_export=() wine_export=() linux_renumber=() wine_renumber=()
cat "$deck" "$linux_copy" "$wine_copy" >/dev/null # into the page cache
for _ in $(seq "$rounds"); do
    linux_start+=("$(elapsed "$tool" --help)")
    wine_start+=("$(elapsed wine "$exe" --help)")
    linux_export+=("$(elapsed "$tool" export "$deck" book)")
    wine_export+=("$(elapsed wine "$exe" export "$deck" book)")
    linux_renumber+=("$(elapsed "$tool" renumber "$linux_copy" --yes)")
    wine_renumber+=("$(elapsed wine "$exe" renumber "$wine_copy" --yes)")
done

ls=$(printf '%s\n' "${linux_start[@]}" | median)
ws=$(printf '%s\n' "${wine_start[@]}" | median)
le=$(printf '%s\n' "${linux_export[@]}" | median)
we=$(printf '%s\n' "${wine_export[@]}" | median)
lr=$(printf '%s\n' "${linux_renumber[@]}" | median)
wr=$(printf '%s\n' "${wine_renumber[@]}" | median)
awk -v ls="$ls" -v ws="$ws" -v le="$le" -v we="$we" -v lr="$lr" -v wr="$wr" -v n="$rounds" 'BEGIN {
    printf "deck-large-100k.mdb, median of %d alternating rounds\n", n
    printf "  start (--help)  Linux %8.1f ms   Wine %8.1f ms\n", ls / 1000, ws / 1000
    printf "  export book     Linux %8.1f ms   Wine %8.1f ms   Wine / Linux = %.2f\n", le / 1000, we / 1000, we / le
    printf "  renumber --yes  Linux %8.1f ms   Wine %8.1f ms   Wine / Linux = %.2f\n", lr / 1000, wr / 1000, wr / lr
}'
