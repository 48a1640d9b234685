#!/usr/bin/env bash
# Refreshes the catalogue of the cards window's texts, src/shell/translations/varzelun_fa.ts, from the
# code: texts new in the code are added (unfinished, for a translator to fill in with Qt Linguist or by
# hand), texts gone from it are marked obsolete and kept. The build turns the catalogue into the .qm
# the program loads. Needs Qt's Linguist tools (Debian: qt6-l10n-tools).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
lupdate="$(command -v lupdate6 || true)"
if [ -z "$lupdate" ]; then
    for candidate in /usr/lib/qt6/bin/lupdate "$(command -v lupdate || true)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            lupdate="$candidate"
            break
        fi
    done
fi
if [ -z "$lupdate" ]; then
    echo "lupdate not found: install qt6-l10n-tools (scripts/install-deps.sh run)" >&2
    exit 1
fi
cd "$root/src/shell"
# Every tr() of the shell (the review window's texts are its own and use none). Without source
# locations: the catalogue then changes only when a text does.
"$lupdate" -locations none -no-ui-lines -extensions cpp,h -source-language en -target-language fa_IR . \
    -ts translations/varzelun_fa.ts
