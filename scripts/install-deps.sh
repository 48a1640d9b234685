#!/usr/bin/env bash
# Installs the Debian 12 packages a task needs, only those missing: `run` (build and start the
# program), `test` (everything the test command uses) or `windows` (what scripts/build-windows.sh uses
# to build for Windows and run the result under Wine). Uses apt-get as root, sudo otherwise.
set -euo pipefail

# qt6-translations-l10n holds Qt's own texts (file dialogs, standard buttons) in Persian; Qt's Linguist
# tools (qt6-tools-dev, qt6-l10n-tools) build the program's own catalogue; libxcb1-dev asks X11 whether
# a window manager runs; qt6-wayland runs the program on a Wayland desktop.
run_packages=(cmake g++ make pkg-config libsqlite3-dev libexpat1-dev qt6-base-dev qt6-tools-dev qt6-l10n-tools libxcb1-dev
    qt6-wayland libgl-dev fonts-noto-ui-core fonts-noto-core fonts-dejavu-core qt6-translations-l10n)
# Wine's Tahoma is one of the fonts the window is tested with; openbox, dunst and dbus-bin make the
# desktop of the end-to-end test; the validators, dpkg-dev and man check the install and the package;
# Java runs the oracle that checks index keys; weston is the headless Wayland compositor of
# scripts/test-wayland.sh.
test_packages=("${run_packages[@]}" libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
    clang-format mdbtools default-jre-headless xvfb xauth x11-utils xdotool trayer imagemagick xclip dbus-daemon
    fonts-wine openbox dunst dbus-bin desktop-file-utils appstream dpkg-dev man-db weston)
# The POSIX threads flavour of MinGW-w64 (std::thread, std::mutex); dpkg-dev unpacks SQLite's and
# Expat's source packages, tclsh makes SQLite's single-file build; Wine runs what was built; NSIS and zip pack it. Python draws the Windows
# program's icons; Xvfb, xdotool, Wine's Tahoma, mdbtools and ImageMagick (the screenshots) run it
# end to end (scripts/e2e-windows.sh).
windows_packages=(cmake make pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev tcl
    googletest wine wine64 python3 xvfb xdotool fonts-wine mdbtools imagemagick nsis zip)

case "${1:-}" in
run) wanted=("${run_packages[@]}") ;;
test) wanted=("${test_packages[@]}") ;;
windows) wanted=("${windows_packages[@]}") ;;
*)
    echo "usage: $0 run|test|windows" >&2
    exit 2
    ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "Missing packages (${missing[*]}) and no way to install them: run as root or install sudo." >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
