#!/usr/bin/env bash
# Builds everything and runs every test: the formatting check, the whole suite (with the end-to-end
# test of the desktop program under Xvfb), the Windows build with its tests under Wine
# (scripts/test-windows.sh), the whole Qt-free suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, a Release build with clang, and the fuzz targets for a bounded time.
# The builds treat warnings in our code as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
fuzz_seconds=${VARZELUN_FUZZ_SECONDS:-60}

echo "== formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARZELUN_WERROR=ON -DVARZELUN_BUILD_TESTS=ON \
    -DVARZELUN_BUILD_SHELL=ON -DVARZELUN_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

echo "== Windows: the build with MinGW-w64, its tests under Wine, what it writes, the installer"
JOBS=$jobs scripts/test-windows.sh build-windows build

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVARZELUN_WERROR=ON \
    -DVARZELUN_SANITIZE=ON -DVARZELUN_BUILD_TESTS=ON -DVARZELUN_BUILD_SHELL=OFF -DVARZELUN_BUILD_FUZZ=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs"

echo "== Release build with clang, warnings as errors"
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DVARZELUN_WERROR=ON \
    -DVARZELUN_BUILD_TESTS=OFF -DVARZELUN_BUILD_SHELL=ON >/dev/null
cmake --build build-clang -j"$jobs"

echo "== fuzzing for ${fuzz_seconds}s in all, split between the targets"
scripts/fuzz.sh build-sanitize "$fuzz_seconds"
echo "== all tests passed"
