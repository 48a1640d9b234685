#!/usr/bin/env python3
"""Builds src/jet/format/GeneralSortTable.inc, the per-character table of the Jet 4 General sort order.

The table is learned from index keys, not typed in: the script has the independent Jet writer (the
mdb-oracle jar) make a deck holding every code point of the Basic Multilingual Plane as a one-
character word, asks it for the index entry bytes of every row (`keys`), and reads back how each
character enters a text key. Characters whose one-character key shows nothing (ignored characters,
accent modifiers whose code the key drops at its end, and the blank, which a key never ends with)
are told apart by a second word, "a" + character + "a". Lone surrogates cannot be stored as text
(the writer turns them into U+FFFD), so their rows are the computed surrogate classes.

    scripts/gen-general-sort-table.py [--oracle JAR] [--java JAVA] [--out FILE]

The defaults are ../shared/oracle/mdb-oracle.jar (beside the source tree), `java` and
src/jet/format/GeneralSortTable.inc. Consecutive code points that differ only by a primary code one
higher (or not at all) share one run, which keeps the file near 100 kB.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SURROGATES = range(0xD800, 0xE000)
TIE_BREAK_PREFIX = bytes.fromhex("01010101800706")  # end of primaries, two empty sections, position 0
KANA_SUFFIX = bytes.fromhex("ff0280ff80")
SMALL_KANA_BYTE = 0xA0  # one packed kana mark of value 2


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit("gen-general-sort-table: %s failed: %s" % (" ".join(command), result.stderr.decode()))
    return result.stdout.decode("utf-8")


def text_keys(java, jar, folder, words):
    """Index key bytes of each word's text column (flag byte and trailing 00 removed), by code point."""
    rows = ",".join('[%d,%s]' % (cp, json.dumps(word)) for cp, word in words)
    spec = ('{"format":"V2000","tables":[{"name":"t","columns":[{"name":"cp","type":"long"},'
            '{"name":"w","type":"text","length":255}],"rows":[' + rows + ']}]}')
    spec_path = os.path.join(folder, "words.json")
    deck_path = os.path.join(folder, "words.mdb")
    with open(spec_path, "w", encoding="ascii") as out:
        out.write(spec)
    run([java, "-jar", jar, "create", deck_path, spec_path])
    keys = {}
    for line in run([java, "-jar", jar, "keys", deck_path, "t", "w", "cp"]).split("\n"):
        if not line:
            continue
        fields = line.split("\t")
        key = bytes.fromhex(fields[0])
        cp = int(fields[-1])
        # The key is the text column's (7F ... 00) followed by the cp column's (7F + 4 bytes).
        if key[0] != 0x7F or key[-6] != 0x00 or key[-5] != 0x7F:
            sys.exit("gen-general-sort-table: unexpected key %s for U+%04X" % (fields[0], cp))
        keys[cp] = key[1:-6]
    return keys


def classify(cp, body):
    """(class, primary code bytes, detail bytes) from a one-character key body, None when it is empty."""
    if body == b"\x01":
        return None
    if body.startswith(TIE_BREAK_PREFIX) and len(body) == len(TIE_BREAK_PREFIX) + 1:
        return ("TieBreak", b"", body[-1:])
    if body[0] == 0x01 and len(body) == 2:
        return ("AccentModifier", b"", body[1:])
    end = body.index(0x01)
    primary, rest = body[:end], body[end + 1:]
    if not rest:
        return ("Simple", primary, b"")
    if 0x01 not in rest:
        return ("Accented", primary, rest)
    accent, _, marks = rest.partition(b"\x01\x01")
    if marks == KANA_SUFFIX:
        return ("Kana", primary, accent)
    if marks == bytes([SMALL_KANA_BYTE]) + KANA_SUFFIX:
        return ("SmallKana", primary, accent)
    sys.exit("gen-general-sort-table: cannot read the key %s of U+%04X" % (body.hex(), cp))


def classify_framed(cp, body, a_code):
    """The class of a character with an empty one-character key, from the key of "a" + it + "a"."""
    if not body.startswith(a_code):
        sys.exit("gen-general-sort-table: unexpected framed key %s of U+%04X" % (body.hex(), cp))
    end = body.index(0x01)
    inner, rest = body[len(a_code):end], body[end + 1:]
    if not inner.endswith(a_code):
        sys.exit("gen-general-sort-table: unexpected framed key %s of U+%04X" % (body.hex(), cp))
    primary = inner[:-len(a_code)]
    if not primary and not rest:
        return ("Ignored", b"", b"")
    if primary and not rest:
        return ("Simple", primary, b"")
    if not primary and len(rest) == 1:
        # The modifier is added to the first a's accent placeholder, 02.
        return ("AccentModifier", b"", bytes([(rest[0] - 2) & 0xFF]))
    sys.exit("gen-general-sort-table: cannot read the framed key %s of U+%04X" % (body.hex(), cp))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--oracle", default=os.path.join(ROOT, "..", "shared", "oracle", "mdb-oracle.jar"))
    parser.add_argument("--java", default="java")
    parser.add_argument("--out", default=os.path.join(ROOT, "src", "jet", "format", "GeneralSortTable.inc"))
    args = parser.parse_args()

    storable = [cp for cp in range(0x10000) if cp not in SURROGATES]
    with tempfile.TemporaryDirectory() as folder:
        single = text_keys(args.java, args.oracle, folder, [(cp, chr(cp)) for cp in storable])
        classes = {cp: classify(cp, single[cp]) for cp in storable}
        a_code = classes[ord("a")][1]
        unclear = [cp for cp in storable if classes[cp] is None]
        framed = text_keys(args.java, args.oracle, folder, [(cp, "a" + chr(cp) + "a") for cp in unclear])
        for cp in unclear:
            classes[cp] = classify_framed(cp, framed[cp], a_code)
    for cp in SURROGATES:
        classes[cp] = ("HighSurrogate" if cp < 0xDC00 else "LowSurrogate", b"", b"")

    runs = []  # [first, class, step, primary length, primary code, detail]
    for cp in range(0x10000):
        name, primary, detail = classes[cp]
        code = int.from_bytes(primary, "big")
        if runs:
            last = runs[-1]
            count = cp - last[0]
            same = last[1] == name and last[3] == len(primary) and last[5] == detail
            if same and last[2] is None and code - last[4] in (0, 1):
                last[2] = code - last[4]
                continue
            if same and last[2] is not None and code == last[4] + last[2] * count:
                continue
        runs.append([cp, name, None, len(primary), code, detail])

    with open(args.out, "w", encoding="ascii") as out:
        out.write("// Jet 4 General sort order, one run of code points a line (read by GeneralSortOrder.cpp).\n")
        out.write("// Made by scripts/gen-general-sort-table.py from the independent Jet writer's index keys;\n")
        out.write("// run it again rather than editing this file.\n")
        out.write("// clang-format off\n")
        for first, name, step, length, code, detail in runs:
            out.write("{0x%04X, %s, %d, %d, 0x%X, %d, 0x%X},\n" % (
                first, name, step or 0, length, code, len(detail), int.from_bytes(detail, "big")))
        out.write("// clang-format on\n")
    print("gen-general-sort-table: %d runs written to %s" % (len(runs), args.out))


if __name__ == "__main__":
    main()
