#!/usr/bin/env bash
# The check that keeps the operating system in its room, held to its word:
# it passes on a tree whose system calls are all in system/, and fails on
# one where another room includes a POSIX or a Windows header, or reads the
# user's folders from the environment itself.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
passed=0
failed=0
expect() { # expect pass|fail WHAT
  local outcome=pass
  bash "$check" "$tree" > /dev/null 2>&1 || outcome=fail
  if [ "$outcome" = "$1" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL: $2: the check said $outcome" >&2
    failed=$((failed + 1))
  fi
}
git -C "$tree" init -q
mkdir -p "$tree/system/posix" "$tree/app" "$tree/tests"
printf '#include <unistd.h>\n#include <windows.h>\n' > "$tree/system/posix/Call.cpp"
printf '#include <sys/stat.h>\n' > "$tree/tests/Fixture.cpp"
printf '#include <string>\n#include "system/File.h"\n' > "$tree/app/Window.cpp"
expect pass "system calls in system/ and tests/ only"
for line in '#include <sys/stat.h>' '#  include <unistd.h>' '#include <windows.h>' '#include <shlobj.h>' \
  'auto home = std::getenv("HOME");' 'auto data = qgetenv( "XDG_DATA_HOME");' \
  'auto local = qEnvironmentVariable("LOCALAPPDATA");'; do
  printf '%s\n' "$line" > "$tree/app/Added.cpp"
  expect fail "$line in app/"
  rm "$tree/app/Added.cpp"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
