# Shared by the whole-process benchmarks (scripts/bench-*.sh): the reference deck, the tool, bash's
# clock, generated word lists and peak memory. Source it after setting `bench` (the script's name,
# for messages) and `build` (the build folder); peak_kib keeps a file in the scratch folder "$work".
deck="${VARZELUN_SHARED_DIR:-../shared}/fixtures/deck-large-100k.mdb"
tool="$build/src/tools/varzelun-deck"

[ -f "$deck" ] || { echo "$bench: $deck is not present" >&2; exit 1; }
[ -x "$tool" ] || { echo "$bench: build varzelun-deck in $build first" >&2; exit 1; }
command -v mdb-export >/dev/null || { echo "$bench: mdb-export (mdbtools) is not installed" >&2; exit 1; }

# Microseconds one command takes, its output thrown away. A command that fails ends the benchmark
# (a failed run is no time).
elapsed() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null || { echo "$bench: failed: $*" >&2; return 1; }
    end=$EPOCHREALTIME
    echo $(( (${end/./} - ${start/./}) ))
}

# The median of numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Writes a word list as `create` and `import` read it to standard output: the header
# Word,meaning,synonym and `$1` cards with distinct words of 5 to 9 Latin letters in no particular
# order, each with a Persian meaning of a few words and a synonym. Every word ends in `$2` (default
# none): lists with different endings share no word. The same arguments give the same list.
word_list() {
    awk -v n="$1" -v ending="${2:-}" 'BEGIN {
        split("كتاب دانش آب دوست خوب زيبا تند بزرگ كوچك شهر خانه راه واژه زبان آرام روشن تازه كهنه معنى دفتر", fa, " ")
        srand(7)
        print "Word,meaning,synonym"
        for (i = 0; i < n; i++) {
            # Five letters from a permutation of 0..n-1 (7919 is a prime that divides no count used
            # here) keep the words distinct; the random letters before them only vary the length.
            k = (i * 7919) % n
            word = ""
            for (d = 0; d < 5; d++) { word = sprintf("%c", 97 + k % 26) word; k = int(k / 26) }
            for (d = int(rand() * 5); d > 0; d--) word = sprintf("%c", 97 + int(rand() * 26)) word
            meaning = fa[1 + int(rand() * 20)]
            for (d = 1 + int(rand() * 6); d > 0; d--) meaning = meaning " " fa[1 + int(rand() * 20)]
            print word ending "," meaning "," fa[1 + int(rand() * 20)] "، " fa[1 + int(rand() * 20)]
        }
    }'
}

# The peak resident memory of a command in KiB, its output thrown away.
peak_kib() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null
        cat "$work/peak"
    else
        # The highest VmHWM the process shows while it runs (it may miss its last moments).
        "$@" >/dev/null &
        local pid=$! peak=0 now
        while now=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null) && [ -n "$now" ]; do
            [ "$now" -gt "$peak" ] && peak=$now
            sleep 0.01
        done
        wait "$pid"
        echo "$peak"
    fi
}

# Writes a word list with all five columns of a card to standard output: the header
# Word,meaning,synonym,difinition,antonym and `$1` cards with distinct words as word_list makes
# them, each with a Persian meaning and synonym, an English definition of a sentence and a Persian
# antonym. The same argument gives the same list.
five_column_list() {
    awk -v n="$1" 'BEGIN {
        split("كتاب دانش آب دوست خوب زيبا تند بزرگ كوچك شهر خانه راه واژه زبان آرام روشن تازه كهنه معنى دفتر", fa, " ")
        split("the a of word which is used when something makes people very small large quick bright old new", en, " ")
        srand(11)
        print "Word,meaning,synonym,difinition,antonym"
        for (i = 0; i < n; i++) {
            k = (i * 7919) % n
            word = ""
            for (d = 0; d < 5; d++) { word = sprintf("%c", 97 + k % 26) word; k = int(k / 26) }
            for (d = int(rand() * 5); d > 0; d--) word = sprintf("%c", 97 + int(rand() * 26)) word
            meaning = fa[1 + int(rand() * 20)]
            for (d = 1 + int(rand() * 6); d > 0; d--) meaning = meaning " " fa[1 + int(rand() * 20)]
            definition = en[1 + int(rand() * 18)]
            for (d = 4 + int(rand() * 10); d > 0; d--) definition = definition " " en[1 + int(rand() * 18)]
            print word "," meaning "," fa[1 + int(rand() * 20)] "، " fa[1 + int(rand() * 20)] "," definition "," fa[1 + int(rand() * 20)]
        }
    }'
}
