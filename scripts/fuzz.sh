#!/usr/bin/env bash
# Runs the fuzz targets of a sanitizer build (configured with VARZELUN_BUILD_FUZZ=ON) for a bounded
# time, split evenly between them: scripts/fuzz.sh BUILD_DIR SECONDS
#
#   jet_open_scan_fuzzer        any bytes opened and read completely, with a few writes
#   jet_write_sequence_fuzzer   a database image followed by a short list of writes (fuzz/FuzzHarness.h)
#
# Seeds: the reference databases next to the repository (../shared/fixtures, ../shared/corpus) when
# present, and always the project's own small databases written by jet_fuzz_seeds (for the second
# target, followed by a few writes). Everything goes to a temporary folder, never into the
# repository. A finding fails the run; its input is kept in that folder (the path is printed) so that
# it can become a case under fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/fuzz.sh BUILD_DIR SECONDS}
seconds=${2:?usage: scripts/fuzz.sh BUILD_DIR SECONDS}
shared=${VARZELUN_SHARED_DIR:-../shared}
targets=(jet_open_scan_fuzzer jet_write_sequence_fuzzer)

cmake --build "$build" --target "${targets[@]}" jet_fuzz_seeds >/dev/null
seeder=$(find "$build" -type f -name jet_fuzz_seeds -perm -u+x | head -n 1)

work=$(mktemp -d -t varzelun-fuzz.XXXXXX)
findings="$work/findings"
mkdir -p "$findings" "$work/jet_open_scan_fuzzer" "$work/jet_write_sequence_fuzzer"
"$seeder" "$work/jet_open_scan_fuzzer" "$work/jet_write_sequence_fuzzer"
for target in "${targets[@]}"; do
    for folder in "$shared/fixtures" "$shared/corpus"; do
        if [ -d "$folder" ]; then
            # Inputs longer than the length cap are useless as seeds.
            find "$folder" -maxdepth 1 -type f \( -name '*.mdb' -o -name '*.accdb' \) -size -1024k \
                -exec cp {} "$work/$target/" \;
        fi
    done
    cp fuzz/regressions/* "$work/$target/" 2>/dev/null || true
done

status=0
share=$(((seconds + ${#targets[@]} - 1) / ${#targets[@]}))
for target in "${targets[@]}"; do
    fuzzer=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
    corpus="$work/$target"
    echo "fuzzing $target for ${share}s with $(ls "$corpus" | wc -l) seeds in $work"
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
        "$fuzzer" "$corpus" -artifact_prefix="$findings/$target-" -max_total_time="$share" -max_len=1048576 \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 >"$work/$target.log" 2>&1 || status=$?
    tail -n 15 "$work/$target.log"
done
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "a fuzz target found a fault; inputs in $findings (copy them to fuzz/regressions/)" >&2
    exit 1
fi
rm -rf "$work"
echo "no findings"
