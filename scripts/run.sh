#!/usr/bin/env bash
# Installs what is missing, builds HitTally and starts it together with the
# local results service that stands in for the web search service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target hittally hittally-results-service

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "HitTally needs a display; none is set here. Run it under a virtual one: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi

./build/hittally-results-service &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
./build/hittally
