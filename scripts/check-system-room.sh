#!/usr/bin/env bash
# Fails when a source outside the system room reaches for the operating
# system itself: a POSIX or Windows header, or the variables that name the
# user's folders (HOME, XDG_…, LOCALAPPDATA, APPDATA) read with getenv,
# qgetenv or qEnvironmentVariable. What the system gives lives in system/,
# one concept a file, its POSIX part in system/posix/ and its Windows part
# in system/windows/.
#
# The tests, fuzz targets and benchmarks are left out: they are not the
# programs, and they make the conditions the programs must stand (a umask
# that gives files away, a port held by another user, a process killed in
# the middle of a run, a disk that fills) with the system's own calls.
#
# usage: check-system-room.sh [TREE]   (a git work tree; this one by default)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

headers='unistd|fcntl|signal|csignal|spawn|pwd|grp|dirent|poll|termios|dlfcn|sched|pthread|malloc|sys/[^>]*|linux/[^>]*|netinet/[^>]*|arpa/[^>]*'
headers+='|windows|winsock2|ws2tcpip|shlobj|shellapi|aclapi|sddl|bcrypt|iphlpapi|knownfolders|winver|io|direct|process'
variables='(getenv|qgetenv|qEnvironmentVariable[A-Za-z]*)[[:space:]]*\([[:space:]]*"(HOME|XDG_[A-Z_]*|LOCALAPPDATA|APPDATA)"'

mapfile -d '' sources < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.cpp.in' '*.h.in' '*.inc' \
    ':!:system/' ':!:tests/' ':!:fuzz/' ':!:bench/')
failed=0
if [ ${#sources[@]} -gt 0 ]; then
    if grep -n -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*<(${headers})(\.h)?>" -i -- "${sources[@]}"; then
        echo "system room: the lines above include a system header outside system/" >&2
        failed=1
    fi
    if grep -n -E "${variables}" -- "${sources[@]}"; then
        echo "system room: the lines above read the user's folders outside system/ (system/UserFolders.h)" >&2
        failed=1
    fi
fi
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "system room: no other room includes a system header or reads the user's folders itself"
