#!/usr/bin/env bash
# Fetching a corpus's file: makes (once, kept in the folder given, by default
# ~/.cache/hittally-bench) a file of 1 GB, serves it on 127.0.0.1 and times
# the service's download against curl fetching it to the same disk. Not part
# of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target bench_fetch
build/bench/bench_fetch "${1:-$HOME/.cache/hittally-bench}" "${2:-1000}"
