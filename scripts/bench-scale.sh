#!/usr/bin/env bash
# The results service at Wikipedia's scale: makes (once, kept in the folder
# given, by default ~/.cache/hittally-bench) 1.5 million documents of about
# 4 KB and the Wikipedia-shaped dumps of scripts/bench-dumps.sh, then times
# indexing them, counting over HTTP and adding a small folder beside them,
# with the memory each step used. Takes about an hour and 20 GB of disk on a
# two-core machine; not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-$HOME/.cache/hittally-bench}"
documents="${2:-1500000}"
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target bench_dump bench_scale hittally-results-service
# The dumps (made by the reading benchmark, which also times reading them).
build/bench/bench_dump "$folder" 1100
dump=$(ls "$folder"/jawiki-bench-v3-*-pages-articles-multistream.xml.bz2 | head -n1)
bytes=$(cat "${dump%-pages-articles-multistream.xml.bz2}.xml-bytes")
build/bench/bench_scale "$folder" "$documents" "$dump" "$bytes"
