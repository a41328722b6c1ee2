#!/usr/bin/env bash
# Installs what is missing, then checks everything: formatting, the normal
# build and its tests, the benchmarks' ratios, release builds with GCC and
# clang, the same tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# a short bounded run of each fuzz target, and clang-tidy. Every build uses
# the developer presets, which treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== formatting"
bash scripts/check-format.sh

echo "== what the operating system gives, in its room alone"
bash scripts/check-system-room.sh

echo "== menu entry and metainfo"
bash scripts/check-desktop.sh

echo "== tests"
cmake --preset default
cmake --build --preset default -j"$jobs"
ctest --preset default

echo "== benchmarks (each against a baseline in the same run)"
for bench in textafter page sort export run; do
  "build/bench/bench_$bench" --benchmark_min_time=0.2 | grep -E '^(ratio|ms per item|cpu share) '
done
build/bench/bench_search

echo "== release builds, GCC and clang, and the Debian package"
for preset in release release-clang; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j"$jobs"
done
(cd build-release && cpack -G DEB)
bash scripts/check-deb.sh build-release/hittally_*_amd64.deb

# With the kits in place this step takes some 6 to 7 minutes from a new
# build-windows: the windows, the service and all their tests cross-built
# in under 2 minutes, their tests under Wine in under 4 on six at a time
# (the sources window's alone nearly 4), the zip's check under Wine and on
# Linux 50 s. Kits built from nothing add some 5.5 minutes
# (scripts/windows-kit.sh) and 4.5 (scripts/windows-service-kit.sh) on 15
# cores.
echo "== Windows: the windows and the service cross-built, their tests and the zip under Wine"
HITTALLY_WINDOWS_KIT=$(bash scripts/windows-kit.sh | tail -n 1)
export HITTALLY_WINDOWS_KIT
skit=$(bash scripts/windows-service-kit.sh | tail -n 1)
cmake --preset windows -DHITTALLY_WINDOWS_KIT="$HITTALLY_WINDOWS_KIT" -DHITTALLY_WINDOWS_SERVICE_KIT="$skit"
cmake --build --preset windows -j"$jobs"
# In a Wine prefix of this run's own, made anew: the windows of a prefix are
# made on the display its first program had, so one another session keeps
# going cannot show these tests' windows.
export HITTALLY_WINE_PREFIX=$PWD/build-windows/wine-prefix
WINEPREFIX=$HITTALLY_WINE_PREFIX wineserver -k 2>/dev/null || true
rm -rf "$HITTALLY_WINE_PREFIX"
bash scripts/wine-prefix.sh --xvfb --service-kit "$skit" -- ctest --test-dir build-windows -j6 --output-on-failure
bash scripts/package-windows.sh
bash scripts/check-windows.sh
bash scripts/check-installer.sh
bash scripts/check-windows-paths.sh --windows build-windows/hittally-results-service.exe
bash scripts/check-windows-counts.sh
WINEPREFIX=$HITTALLY_WINE_PREFIX wineserver -k 2>/dev/null || true

echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan

echo "== fuzz targets"
cmake --preset fuzz
cmake --build --preset fuzz -j"$jobs"
ctest --preset fuzz

echo "== clang-tidy"
bash scripts/tidy.sh build
