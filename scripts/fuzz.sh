#!/usr/bin/env bash
# Runs the fuzz target of a sanitizer build (configured with VARZELUN_BUILD_FUZZ=ON) for a bounded
# time: scripts/fuzz.sh BUILD_DIR SECONDS
#
# Seeds: the reference databases next to the repository (../shared/fixtures, ../shared/corpus) when
# present, and always the project's own small databases written by jet_fuzz_seeds. Everything goes to
# a temporary folder, never into the repository. A finding fails the run; its input is kept in that
# folder (the path is printed) so that it can become a case under fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/fuzz.sh BUILD_DIR SECONDS}
seconds=${2:?usage: scripts/fuzz.sh BUILD_DIR SECONDS}
shared=${VARZELUN_SHARED_DIR:-../shared}

cmake --build "$build" --target jet_open_scan_fuzzer jet_fuzz_seeds >/dev/null
fuzzer=$(find "$build" -type f -name jet_open_scan_fuzzer -perm -u+x | head -n 1)
seeder=$(find "$build" -type f -name jet_fuzz_seeds -perm -u+x | head -n 1)

work=$(mktemp -d -t varzelun-fuzz.XXXXXX)
corpus="$work/corpus"
findings="$work/findings"
mkdir -p "$corpus" "$findings"

"$seeder" "$corpus"
for folder in "$shared/fixtures" "$shared/corpus"; do
    if [ -d "$folder" ]; then
        # Inputs longer than the length cap are useless as seeds.
        find "$folder" -maxdepth 1 -type f \( -name '*.mdb' -o -name '*.accdb' \) -size -1024k \
            -exec cp {} "$corpus/" \;
    fi
done
cp fuzz/regressions/* "$corpus/" 2>/dev/null || true

echo "fuzzing for ${seconds}s with $(ls "$corpus" | wc -l) seeds in $work"
status=0
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
    "$fuzzer" "$corpus" -artifact_prefix="$findings/" -max_total_time="$seconds" -max_len=1048576 \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 >"$work/fuzz.log" 2>&1 || status=$?
tail -n 15 "$work/fuzz.log"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "the fuzz target found a fault; inputs in $findings (copy them to fuzz/regressions/)" >&2
    exit 1
fi
rm -rf "$work"
echo "no findings"
