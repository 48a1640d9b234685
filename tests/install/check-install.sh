#!/usr/bin/env bash
# Checks what `cmake --install` puts where, validates the menu entry and the AppStream metainfo as the
# desktops' own tools do, checks the manual page, then builds the Debian package with cpack and reads
# its dependencies. Works in a scratch folder; the build folder keeps only what cpack leaves there.
#
# usage: check-install.sh BUILD_FOLDER APP_ID    (exit 77: a needed tool is missing)
set -euo pipefail

build=$(cd "$1" && pwd)
app_id=$2

for tool in desktop-file-validate appstreamcli cpack dpkg-deb dpkg-shlibdeps man; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh test installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# 1. The layout.
stage=$work/stage
cmake --install "$build" --prefix "$stage/usr" >"$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"
layout=(
    usr/bin/varzelun
    usr/bin/varzelun-deck
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    usr/share/man/man1/varzelun-deck.1.gz
    usr/share/doc/varzelun/README.md
    usr/share/doc/varzelun/examples/sample.mdb
    usr/share/varzelun/translations/varzelun_fa.qm
)
for file in "${layout[@]}"; do
    [ -f "$stage/$file" ] || fail "$file is not installed"
done
for program in varzelun varzelun-deck; do
    [ -x "$stage/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done
echo "installed: ${layout[*]}"

# 2. The menu entry.
desktop=$stage/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
for line in 'Type=Application' 'Name=Varzelun' 'Exec=varzelun' "Icon=$app_id" 'Categories=Education;Languages;'; do
    grep -qxF "$line" "$desktop" || fail "the menu entry lacks $line"
done
grep -q '^Name\[fa\]=.' "$desktop" || fail "the menu entry has no Persian name"
# The action that opens the cards window straight away, under the entry's name in the menu.
grep -qxF 'Actions=Cards;' "$desktop" || fail "the menu entry offers no Cards action"
action=$(sed -n '/^\[Desktop Action Cards\]$/,/^\[/p' "$desktop")
for line in 'Name=Cards' 'Exec=varzelun --cards'; do
    grep -qxF "$line" <<<"$action" || fail "the Cards action lacks $line"
done
grep -q '^Name\[fa\]=.' <<<"$action" || fail "the Cards action has no Persian name"
grep -q '^Comment=.' "$desktop" || fail "the menu entry has no comment"
grep -q '<svg' "$stage/usr/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "the icon is not an SVG picture"

# 3. The metainfo.
metainfo=$stage/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the metainfo does not launch the menu entry"
for page in default word mean; do
    grep -q "/screenshots/$page.png</image>" "$metainfo" || fail "the metainfo lacks the screenshot $page.png"
done

# 4. The manual page: no warnings from man, and every command of the usage has its entry.
man_page=$stage/usr/share/man/man1/varzelun-deck.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns about the manual page: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$man_page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION COMMANDS 'EXIT STATUS' EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "the manual page has no section $section"
done
commands=$("$stage/usr/bin/varzelun-deck" --help | awk '/^  [a-z]/ {print $1}')
[ -n "$commands" ] || fail "varzelun-deck --help lists no commands"
for command in $commands; do
    grep -qE "^ {7}$command( |$)" <<<"$text" || fail "the manual page does not describe the command $command"
done
for option in $("$stage/usr/bin/varzelun-deck" --help | grep -oE -- '--[a-z-]+' | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "the manual page does not describe the option $option"
done
echo "the manual page describes: $(echo $commands)"

# 5. The Debian package.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || fail "cpack failed: $(tail -20 "$work/cpack.log")"
package=$(ls "$work"/package/varzelun_*.deb)
depends=$(dpkg-deb -f "$package" Depends)
recommends=$(dpkg-deb -f "$package" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
echo "Suggests: $(dpkg-deb -f "$package" Suggests)"
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libsqlite3-0; do
    grep -q "$library" <<<"$depends" || fail "the dependencies computed from the binaries lack $library"
done
for package_name in qt6-qpa-plugins fonts-noto-ui-core; do
    grep -qw "$package_name" <<<"$depends" || fail "the package does not depend on $package_name"
done
for package_name in fonts-noto-core fonts-dejavu-core qt6-translations-l10n; do
    grep -qw "$package_name" <<<"$recommends" || fail "the package does not recommend $package_name"
done
! grep -q fonts-wine <<<"$depends $recommends" || fail "the package pulls in Wine's fonts"
contents=$(dpkg-deb -c "$package" | awk '{print $6}')
for file in "${layout[@]}"; do
    grep -qxF "./$file" <<<"$contents" || fail "the package lacks /$file"
done
echo "PASS: $(basename "$package")"
