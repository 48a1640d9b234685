#!/usr/bin/env bash
# Packs the Windows build in BUILD_DIR (default build-windows; scripts/build-windows.sh calls this):
# the installer BUILD_DIR/varzelun-VERSION-setup.exe (NSIS, packaging/windows/varzelun.nsi) and the
# portable BUILD_DIR/varzelun-VERSION-windows-x64.zip (one folder: both programs, the sample card
# database, README.txt). Both need varzelun.exe; without it nothing is packed, and it says so.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-windows}" && pwd)
project=$build/project
program=$project/src/win32/varzelun.exe
tool=$project/src/tools/varzelun-deck.exe
sample=$project/samples/sample.mdb

rm -f "$build"/varzelun-*-setup.exe "$build"/varzelun-*-windows-x64.zip
if [ ! -f "$program" ]; then
    echo "No installer or zip: $program was not built."
    exit 0
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$project/CMakeCache.txt")

# The files as they are installed, under the names the installer and the zip give them.
files=$build/package/Varzelun
rm -rf "$build/package"
mkdir -p "$files"
cp "$program" "$tool" "$sample" "$root/packaging/windows/README.txt" "$files/"

installer=$build/varzelun-$version-setup.exe
makensis -V2 -DVERSION="$version" -DFILES="$files" -DOUTFILE="$installer" "$root/packaging/windows/varzelun.nsi"

zip=$build/varzelun-$version-windows-x64.zip
rm -f "$zip"
(cd "$build/package" && TZ=UTC zip -q -X -r "$zip" Varzelun)
echo "Packed $installer and $zip"
