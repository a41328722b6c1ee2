#!/usr/bin/env bash
# Fails when a C++ source is not formatted with the project's .clang-format
# settings; `clang-format -i` on the named file mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' '*.cpp.in' '*.h.in' | xargs -0 clang-format --dry-run --Werror
echo "formatting: every source as .clang-format says"
