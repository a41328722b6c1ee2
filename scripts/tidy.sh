#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source of the
# build in the named folder (configured with compile commands); any finding
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t sources < <(git ls-files '*.cpp' | grep -v -E '^(fuzz|tests/layers)/')
run-clang-tidy -quiet -p "$build" -j"$(nproc)" "${sources[@]/#/$PWD/}" 2>&1 | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=|^Use -system-headers' | tee /tmp/hittally-tidy.log
! grep -q -E '(warning|error):' /tmp/hittally-tidy.log
