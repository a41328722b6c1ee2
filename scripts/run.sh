#!/usr/bin/env bash
# Installs what is missing, builds HitTally (and its sources window) and
# starts it together with the local results service it counts against. The
# first start of the service builds its index of the Japanese documentation
# installed here (a few seconds); the window opens once the service answers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target hittally hittally-results-service hittally-sources

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "HitTally needs a display; none is set here. Run it under a virtual one: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi

coproc SERVICE { exec ./build/hittally-results-service; }
service=$SERVICE_PID
trap 'kill $service 2>/dev/null || true' EXIT
# Its first line on standard output is the address it serves on.
if ! read -r address <&"${SERVICE[0]}"; then
  echo "The results service did not start." >&2
  exit 1
fi
echo "results service: $address"
./build/hittally
