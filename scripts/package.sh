#!/usr/bin/env bash
# Builds the Debian package: build-release/hittally_<version>_amd64.deb.
# Install it with: sudo apt install ./build-release/hittally_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j"$(nproc)"
(cd build-release && cpack -G DEB)
ls build-release/hittally_*_amd64.deb
