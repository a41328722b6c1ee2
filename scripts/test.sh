#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal
# build, the benchmarks' ratios, the same tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, and a short bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure

echo "== benchmarks (each against a baseline in the same run)"
for bench in textafter sort export run; do
  "build/bench/bench_$bench" --benchmark_min_time=0.2 2>/dev/null | grep -E '^(ratio|ms per item|cpu share) '
done

echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHITTALLY_SANITIZE=ON -DHITTALLY_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure

echo "== fuzz targets"
cmake -S . -B build-fuzz -DHITTALLY_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure
