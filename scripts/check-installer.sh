#!/usr/bin/env bash
# Installs HitTally's Windows setup silently in a fresh Wine prefix, as a user
# without administrator rights would on a new Windows, and checks what it
# leaves: the programs in the user's programs folder, the Start menu entries,
# the uninstall entry, programs that start from there; then uninstalls it
# twice, silently (the index and corpora must stay) and with /REMOVEDATA
# (they must go), and checks that nothing else was touched; and once as a
# user would, in Xvfb, answering the uninstaller's question about the data.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/check-installer.sh [--setup FILE] [--help]

Checks the per-user Windows setup under Wine, in a Wine prefix of its own
that is removed afterwards.

  --setup FILE  the setup (default: build-windows/HitTally-<version>-setup.exe,
                made by scripts/package-windows.sh, whose package folder
                build-windows/HitTally-<version>-windows/ lists the files
                that must be installed)
  --help        this text

Needs Wine (scripts/wine-prefix.sh installs it as root) and makensis (nsis),
which makes the setup; as root, installs Xvfb, xdotool, curl and iproute2
when missing. Exits 1 when a check fails, printing "N passed, M failed".
EOF
}

cd "$(dirname "${BASH_SOURCE[0]}")/.."
version=$(sed -n 's/^project(HitTally VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=build-windows/HitTally-$version-setup.exe
package=build-windows/HitTally-$version-windows
while [ $# -gt 0 ]; do
  case "$1" in
    --setup) setup=$2; shift ;;
    --help | -h) usage; exit 0 ;;
    *) echo "check-installer.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

say() { echo "check-installer.sh: $*" >&2; }
die() { say "error: $*"; exit 1; }
# shellcheck source=scripts/windows-checks.sh
source scripts/windows-checks.sh

readonly uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\HitTally'
# Each entry: its file, the program it starts, the arguments it passes and
# how the program's first window is shown (the shortcut's show command: 1
# normal, 7 minimised without being activated).
readonly shortcuts=(
  "ヒットタリー.lnk:HitTally.exe::1"
  "ヒットタリーの検索対象.lnk:hittally-sources.exe::1"
  "ヒットタリーの結果をブラウザで開く.lnk:hittally-results-service.exe:--open --idle-exit 900:7"
)

# ---------------------------------------------------------------- what it needs
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || true)
[ -n "$wine" ] || die "wine64 not found: the setup cannot be checked (scripts/wine-prefix.sh installs Wine as root)"
command -v makensis >/dev/null || die "makensis not found: the setup cannot be made (apt-get install nsis)"
command -v iconv >/dev/null || die "iconv not found (libc-bin)"
command -v python3 >/dev/null || die "python3 not found"
[ -f "$setup" ] || die "no setup $setup: make it with scripts/package-windows.sh"
[ -d "$package" ] || die "no package folder $package to compare with: make it with scripts/package-windows.sh"
need_tools Xvfb=xvfb xdotool=xdotool curl=curl ss=iproute2

# ---------------------------------------------------------------- clean-up
tmp=$(mktemp -d "${TMPDIR:-/tmp}/hittally-check-installer.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  if [ -d "$tmp/prefix" ]; then WINEPREFIX=$tmp/prefix wineserver -k 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cp "$setup" "$tmp/setup.exe"


# ---------------------------------------------------------------- a new Windows
# A fresh prefix with nothing on the Windows PATH: the installed programs
# must start from their own folder alone.
wine_env=$(bash scripts/wine-prefix.sh --prefix "$tmp/prefix" --print-env 2>"$tmp/prefix.log") ||
  die "the Wine prefix could not be made: $(cat "$tmp/prefix.log")"
eval "$wine_env"
export WINEPATH=""
# Under Wine a file's access list comes from its mode bits; as
# scripts/wine-prefix.sh runs programs, so here.
umask 077

win() { "$WINELOADER" "$@"; }
# A Windows program and every process it started (the uninstaller runs a
# copy of itself from %TEMP% and ends at once) have ended.
settle() { wineserver -w; }
unix_folder() { # unix_folder %VARIABLE%
  winepath -u "$(win cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null
}
local_app_data=$(unix_folder %LOCALAPPDATA%)
app_data=$(unix_folder %APPDATA%)
if [ ! -d "$local_app_data" ] || [ ! -d "$app_data" ]; then die "no %LOCALAPPDATA% or %APPDATA% in the new prefix"; fi
install_dir=$local_app_data/Programs/HitTally
start_menu=$app_data/Microsoft/Windows/Start\ Menu/Programs/HitTally
data_dir=$local_app_data/HitTally

# What the user has that the uninstaller must leave alone: another program
# beside HitTally's folder, a file of its own beside the data.
mkdir -p "$local_app_data/Programs/Other" "$data_dir"
echo other >"$local_app_data/Programs/Other/other.exe"
echo mine >"$data_dir/notes.txt"

install_silently() {
  local rc=0
  win "$(winepath -w "$tmp/setup.exe")" /S >"$tmp/setup.out" 2>&1 || rc=$?
  settle
  [ "$rc" -eq 0 ] || { why "the setup exited with $rc: $(tail -n 3 "$tmp/setup.out")"; return 1; }
  # (A setup Wine cannot start at all, a 32-bit one under a Wine without its
  # 32-bit part, still exits with 0.)
  [ -f "$install_dir/uninstall.exe" ] || { why "no uninstall.exe in $install_dir: $(tail -n 3 "$tmp/setup.out")"; return 1; }
}

# ---------------------------------------------------------------- installed
check "the setup runs silently (/S) as the prefix's user" install_silently || finish

installed_files() {
  local want got extra
  want=$(cd "$package" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  [ -d "$install_dir" ] || { why "no folder $install_dir"; return 1; }
  got=$(cd "$install_dir" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  extra=$(comm -13 <(echo "$want") <(echo "$got"))
  if [ "$(comm -23 <(echo "$want") <(echo "$got") | wc -l)" -ne 0 ]; then
    why "missing: $(comm -23 <(echo "$want") <(echo "$got") | tr '\n' ' ')"
    return 1
  fi
  [ "$extra" = uninstall.exe ] || { why "besides the package's files: $(echo "$extra" | tr '\n' ' ')"; return 1; }
  local f
  while IFS= read -r f; do
    cmp -s "$package/$f" "$install_dir/$f" || { why "$f differs from the package's"; return 1; }
  done <<<"$want"
  for f in HitTally.exe hittally-sources.exe hittally-results-service.exe libgroonga.dll platforms/qwindows.dll \
    share/hittally/catalogue.json licenses/Groonga.txt; do
    grep -q -x -F "$f" <<<"$want" || { why "the package has no $f"; return 1; }
  done
  why "$(echo "$want" | wc -l) files, among them HitTally.exe, hittally-sources.exe, hittally-results-service.exe, libgroonga.dll"
}
check "every file of the package (the results service and its DLLs among them), byte for byte, and the uninstaller are in %LOCALAPPDATA%\\Programs\\HitTally" \
  installed_files || true

# What a shortcut starts, as three lines: the local path in its link info
# (after the 76-byte header and, when its flags say so, the item list), in
# the ANSI code page, which for the paths of this prefix is ASCII; the
# arguments, from the strings after the link info (each a count of
# characters and as many, in UTF-16 when the flags say Unicode, in the
# order name, relative path, working folder, arguments); the show command
# of the header.
link_fields() { # link_fields FILE.lnk
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
show = struct.unpack_from("<I", data, 0x3C)[0]
at = 0x4C
if flags & 0x1:
    at += 2 + struct.unpack_from("<H", data, at)[0]
if not flags & 0x2:
    sys.exit("no link info")
base = at + struct.unpack_from("<I", data, at + 16)[0]
path = data[base:data.index(b"\0", base)].decode("ascii")
at += struct.unpack_from("<I", data, at)[0]
unit = 2 if flags & 0x80 else 1
arguments = ""
for bit in (0x4, 0x8, 0x10, 0x20):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        text = data[at + 2:at + 2 + count * unit].decode("utf-16-le" if unit == 2 else "latin-1")
        at += 2 + count * unit
        if bit == 0x20:
            # (Wine counts the string's terminating null too.)
            arguments = text.rstrip("\0")
print(path)
print(arguments)
print(show)
PY
}
shortcuts_there() {
  local s name target arguments show lnk fields got want
  for s in "${shortcuts[@]}"; do
    IFS=: read -r name target arguments show <<<"$s"
    lnk=$start_menu/$name
    [ -f "$lnk" ] || { why "no $lnk ($(find "$start_menu" 2>&1 | tr '\n' ' '))"; return 1; }
    fields=$(link_fields "$lnk") || { why "$name is not a shortcut Windows reads"; return 1; }
    got=$(sed -n 1p <<<"$fields")
    want=$(winepath -w "$install_dir/$target")
    [ "${got,,}" = "${want,,}" ] || { why "$name starts '$got', not '$want'"; return 1; }
    got=$(sed -n 2p <<<"$fields")
    [ "$got" = "$arguments" ] || { why "$name passes '$got', not '$arguments'"; return 1; }
    got=$(sed -n 3p <<<"$fields")
    [ "$got" = "$show" ] || { why "$name shows its program with $got, not $show"; return 1; }
  done
  [ "$(find "$start_menu" -type f | wc -l)" -eq ${#shortcuts[@]} ] ||
    { why "other entries: $(find "$start_menu" -type f -printf '%f ')"; return 1; }
}
check "the Start menu has ヒットタリー, ヒットタリーの検索対象 and ヒットタリーの結果をブラウザで開く, pointing to the programs" \
  shortcuts_there || true

# The uninstall entry as `reg export` writes it (UTF-16 with CRLF), one
# "name"=value a line.
uninstall_values() {
  rm -f "$tmp/key.reg"
  win reg export "$uninstall_key" "$(winepath -w "$tmp")\\key.reg" /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$tmp/key.reg" | tr -d '\r'
}
registry_values() {
  local values want
  values=$(uninstall_values) || { why "no key $uninstall_key"; return 1; }
  local dir_w
  dir_w=$(winepath -w "$install_dir" | sed 's/\\/\\\\/g')
  for want in \
    "\"DisplayName\"=\"ヒットタリー\"" \
    "\"DisplayVersion\"=\"$version\"" \
    "\"Publisher\"=\"HitTally\"" \
    "\"DisplayIcon\"=\"\\\"$dir_w\\\\HitTally.exe\\\",0\"" \
    "\"UninstallString\"=\"\\\"$dir_w\\\\uninstall.exe\\\"\"" \
    "\"QuietUninstallString\"=\"\\\"$dir_w\\\\uninstall.exe\\\" /S\"" \
    '"NoModify"=dword:00000001' \
    '"NoRepair"=dword:00000001'; do
    grep -q -i -x -F "$want" <<<"$values" || { why "not in the key: $want"; why "the key: $(echo "$values" | tr '\n' ' ')"; return 1; }
  done
  local size
  size=$(sed -n 's/^"EstimatedSize"=dword://p' <<<"$values")
  if [ -z "$size" ] || [ $((16#$size)) -lt 10000 ]; then why "EstimatedSize is '$size'"; return 1; fi
  why "EstimatedSize $((16#$size)) KB"
}
check "the uninstall entry in HKCU names ヒットタリー $version by HitTally, its icon, its quiet uninstall" \
  registry_values || true

prints_version() { # prints_version PROGRAM NAME
  local out rc=0
  out=$(win "$(winepath -w "$install_dir/$1")" --version 2>"$tmp/version.err") || rc=$?
  out=$(tr -d '\r' <<<"$out")
  [ "$rc" -eq 0 ] || { why "$1 --version exited with $rc: $(tail -n 3 "$tmp/version.err")"; return 1; }
  [ "$out" = "$2 $version" ] || { why "$1 --version printed '$out'"; return 1; }
}
check "the installed HitTally.exe --version prints 'hittally $version'" prints_version HitTally.exe hittally || true
check "the installed hittally-sources.exe --version prints 'hittally-sources $version'" \
  prints_version hittally-sources.exe hittally-sources || true
check "the installed hittally-results-service.exe --version prints 'hittally-results-service $version'" \
  prints_version hittally-results-service.exe hittally-results-service || true

# ---------------------------------------------------------------- uninstalled, data kept
# What the results service keeps, and the owner's key beside it: the
# programs read it from %LOCALAPPDATA%\hittally, which Windows, comparing
# names without case, finds as this same folder (and so does Wine).
key_file=$data_dir/service-key
place_data() {
  mkdir -p "$data_dir/index/db" "$data_dir/corpora"
  echo index >"$data_dir/index/db/index.dat"
  echo corpus >"$data_dir/corpora/a.txt"
  echo key >"$key_file"
}
uninstall() { # uninstall SWITCH...
  local rc=0
  win "$(winepath -w "$install_dir/uninstall.exe")" "$@" >"$tmp/uninstall.out" 2>&1 || rc=$?
  settle
  [ "$rc" -eq 0 ] || { why "the uninstaller exited with $rc: $(tail -n 3 "$tmp/uninstall.out")"; return 1; }
}
place_data
check "the uninstaller runs silently (/S)" uninstall /S || true

programs_gone() {
  [ ! -e "$install_dir" ] || { why "left: $(cd "$install_dir" && find . | tr '\n' ' ')"; return 1; }
  [ ! -e "$start_menu" ] || { why "left in the Start menu: $(find "$start_menu" -type f -printf '%f ')"; return 1; }
  if uninstall_values >/dev/null; then why "the key $uninstall_key is still there"; return 1; fi
  [ ! -e "$key_file" ] || { why "the owner's key is still there"; return 1; }
}
check "the programs, their folder, the Start menu entries, the uninstall entry and the owner's key are gone" \
  programs_gone || true
others_kept() {
  [ -f "$local_app_data/Programs/Other/other.exe" ] || { why "another program's file went"; return 1; }
  [ -f "$data_dir/notes.txt" ] || { why "the user's file beside the data went"; return 1; }
}
data_kept() {
  [ -f "$data_dir/index/db/index.dat" ] || { why "the index went"; return 1; }
  [ -f "$data_dir/corpora/a.txt" ] || { why "the corpora went"; return 1; }
}
check "a silent uninstall keeps the index and the corpora in %LOCALAPPDATA%\\HitTally" data_kept || true
check "and leaves the user's other files alone" others_kept || true

# ---------------------------------------------------------------- uninstalled with the data
check "the setup installs again over the kept data" install_silently || finish
place_data
check "the uninstaller runs silently with /REMOVEDATA" uninstall /S /REMOVEDATA || true
data_gone() {
  [ ! -e "$data_dir/index" ] || { why "the index is still there"; return 1; }
  [ ! -e "$data_dir/corpora" ] || { why "the corpora are still there"; return 1; }
}
check "/REMOVEDATA removes the index and the corpora" data_gone || true
check "the programs and their entries are gone again" programs_gone || true
check "and the user's other files are still there" others_kept || true

# ---------------------------------------------------------------- uninstalled by hand
# The uninstaller as a user sees it: its confirmation page (Enter goes on),
# then the question about the data, a second window of the same title,
# answered Yes (its Y key); Enter closes the last page.
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
until_windows() { # until_windows TITLE at-least|at-most COUNT: at most 30 s
  local _ n
  for _ in $(seq 1 120); do
    n=$(windows_named "$1")
    if [ "$2" = at-least ]; then [ "$n" -ge "$3" ] && return 0; else [ "$n" -le "$3" ] && return 0; fi
    sleep 0.25
  done
  return 1
}
uninstall_answering_yes() {
  local title="ヒットタリー アンインストール"
  # The uninstaller starts its copy in %TEMP% and ends at once; the copy's
  # windows are the ones to answer.
  win "$(winepath -w "$install_dir/uninstall.exe")" >"$tmp/uninstall.out" 2>&1 || true
  until_windows "$title" at-least 1 || { why "no window named $title"; return 1; }
  sleep 1
  xdotool key Return
  until_windows "$title" at-least 2 || { why "the uninstaller did not ask about the data"; return 1; }
  sleep 1
  xdotool key y
  until_windows "$title" at-most 1 || { why "the question stayed"; return 1; }
  sleep 1
  xdotool key Return
  settle
}
check "a display of its own (Xvfb)" start_display || finish
check "the setup installs a third time" install_silently || finish

# The third entry as the user starts it from the Start menu, over an index
# the installed service makes of two files first: the service serves the
# results on the program's port, with no window of its own left on the
# screen (the browser it hands the page to is Wine's, kept from starting
# one of this machine's). Another service may have just left the port:
# Wine's Windows sockets take it only once nothing waits there.
readonly port=18930
entry_serves() {
  mkdir -p "$tmp/corpus"
  printf '東京の桜\n' >"$tmp/corpus/a.txt"
  printf '京都\n' >"$tmp/corpus/b.txt"
  win "$(winepath -w "$install_dir/hittally-results-service.exe")" --corpus "$(winepath -w "$tmp/corpus")" \
    --index-only --no-words >"$tmp/index.out" 2>&1 || { why "no index: $(tail -n 2 "$tmp/index.out")"; return 1; }
  settle
  local _ answer="" w name shown=""
  for _ in $(seq 1 600); do
    if ! ss -Htan "sport = :$port" | grep -q .; then break; fi
    sleep 0.2
  done
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winebrowser.exe=d" win start /unix "$start_menu/ヒットタリーの結果をブラウザで開く.lnk" \
    >"$tmp/entry.out" 2>&1 || { why "start: $(tail -n 2 "$tmp/entry.out")"; return 1; }
  for _ in $(seq 1 120); do
    answer=$(curl -s -m 2 -H "X-HitTally-Key: $(cat "$key_file" 2>/dev/null)" "http://127.0.0.1:$port/hittally/service" |
      tr -d '\r' || true)
    [ -z "$answer" ] || break
    sleep 0.25
  done
  [[ "$answer" == "hittally-results-service "* ]] || { why "nothing answers on $port ('$answer')"; return 1; }
  sleep 2
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    case "$name" in "" | "Default IME") continue ;; esac
    shown+="$name; "
  done
  [ -z "$shown" ] || { why "windows on the display: $shown"; return 1; }
}
check "ヒットタリーの結果をブラウザで開く serves the results on $port and leaves no window" entry_serves || true
wineserver -k 2>/dev/null || true
place_data
check "the uninstaller shown asks about the index and the corpora, and Yes is honoured" \
  uninstall_answering_yes || true
check "the answer Yes removes the index and the corpora" data_gone || true
check "the programs and their entries are gone a third time" programs_gone || true
check "and the user's other files are still there" others_kept || true

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
