#!/usr/bin/env bash
# A web-text corpus as one large xz file of blocks of lines: makes (once,
# kept in the folder given, by default ~/.cache/hittally-bench) files of
# about 1,000 MB and 2,000 MB of text, indexes each with a document per
# block and reports the time and the index run's own memory. Takes about
# ten minutes; not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target bench_webtext hittally-results-service
build/bench/bench_webtext "${1:-$HOME/.cache/hittally-bench}" "${2:-2000}"
