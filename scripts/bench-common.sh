# Shared by the whole-process benchmarks (bench-export.sh, bench-review.sh, bench-import.sh): the
# reference deck, the tool, and bash's clock. Source it after setting `bench` (the script's name,
# for messages) and `build` (the build folder).
deck="${VARZELUN_SHARED_DIR:-../shared}/fixtures/deck-large-100k.mdb"
tool="$build/src/tools/varzelun-deck"

[ -f "$deck" ] || { echo "$bench: $deck is not present" >&2; exit 1; }
[ -x "$tool" ] || { echo "$bench: build varzelun-deck in $build first" >&2; exit 1; }
command -v mdb-export >/dev/null || { echo "$bench: mdb-export (mdbtools) is not installed" >&2; exit 1; }

# Microseconds one command takes, its output thrown away.
elapsed() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    echo $(( (${end/./} - ${start/./}) ))
}

# The median of numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
