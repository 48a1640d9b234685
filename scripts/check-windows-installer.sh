#!/usr/bin/env bash
# Installs SETUP (the NSIS installer) silently under Wine, for the current user and then for all
# users, in the Wine prefix WINEPREFIX (which the caller gives: never the user's own), and checks each
# time the installed files, the Start-menu shortcut and the uninstall keys; then uninstalls silently
# and checks that all of them went and that what the user put into the program's folder (a deck of
# their own, the journal of a change to the sample deck) stayed, with the folder.
set -euo pipefail

setup=$1
: "${WINEPREFIX:?give the Wine prefix to install into}"
export WINEDEBUG=-all
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Varzelun'
installed=(varzelun.exe varzelun-deck.exe sample.mdb README.txt uninstall.exe)

fail() {
    echo "installer: $*" >&2
    exit 1
}

# A value of the uninstall key under ROOT (HKCU or HKLM), or nothing when the key is not there.
value() {
    wine reg query "$1\\$key" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# A Windows folder of the prefix as a path on this side.
unix_path() {
    winepath -u "$1" 2>/dev/null | tr -d '\r'
}

for mode in CurrentUser AllUsers; do
    if [ "$mode" = CurrentUser ]; then root=HKCU; menu='%APPDATA%'; else root=HKLM; menu='%ProgramData%'; fi
    wine "$setup" /S "/$mode"
    wineserver -w
    location=$(value "$root" InstallLocation)
    [ -n "$location" ] || fail "$mode: no uninstall key in $root"
    folder=$(unix_path "$location")
    for file in "${installed[@]}"; do
        [ -f "$folder/$file" ] || fail "$mode: $location\\$file was not installed"
    done
    cmp -s "$folder/varzelun-deck.exe" "$(dirname "$setup")/project/src/tools/varzelun-deck.exe" ||
        fail "$mode: the installed varzelun-deck.exe is not the one built"
    programs=$(unix_path "$(wine cmd /c echo "$menu" | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
    [ -f "$programs/Varzelun.lnk" ] || fail "$mode: no Start-menu shortcut in $programs"
    [ "$(value "$root" DisplayName)" = Varzelun ] || fail "$mode: DisplayName is not Varzelun"
    uninstall=$(value "$root" UninstallString)
    [ "$uninstall" = "\"$location\\uninstall.exe\" /$mode" ] || fail "$mode: UninstallString is $uninstall"
    case "$location" in
    *'Program Files\Varzelun') [ "$mode" = AllUsers ] || fail "$mode: installed into $location" ;;
    *'\AppData\Local\Programs\Varzelun') [ "$mode" = CurrentUser ] || fail "$mode: installed into $location" ;;
    *) fail "$mode: installed into $location" ;;
    esac

    # A deck of the user's own beside the program, and the journal of an interrupted change.
    echo mine >"$folder/mine.mdb"
    echo journal >"$folder/sample.mdb-journal"
    wine "$folder/uninstall.exe" /S "/$mode"
    wineserver -w
    for file in "${installed[@]}"; do
        [ ! -e "$folder/$file" ] || fail "$mode: the uninstaller left $file"
    done
    [ "$(cat "$folder/mine.mdb")" = mine ] || fail "$mode: the uninstaller removed the user's deck"
    [ -f "$folder/sample.mdb-journal" ] || fail "$mode: the uninstaller removed the sample deck's journal"
    [ ! -e "$programs/Varzelun.lnk" ] || fail "$mode: the uninstaller left the shortcut"
    [ -z "$(value "$root" InstallLocation)" ] || fail "$mode: the uninstaller left the key in $root"
    rm "$folder/mine.mdb" "$folder/sample.mdb-journal"
    rmdir "$folder"
    echo "installer ($mode): $location, the Start-menu shortcut and $root\\$key; all removed again, the user's files kept"
done
