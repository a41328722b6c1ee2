#!/usr/bin/env bash
# Reading a Wikipedia-sized dump, without the index: makes (once, kept in
# the folder given, by default ~/.cache/hittally-bench) a dump of about
# 1.1 GB of XML in the shape of Japanese Wikipedia's, as a multistream file
# and as one bzip2 stream, then times reading both. Takes a few minutes the
# first time; not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target bench_dump
build/bench/bench_dump "${1:-$HOME/.cache/hittally-bench}" "${2:-1100}"
