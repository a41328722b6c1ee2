#!/usr/bin/env bash
# Uses the Windows zip's HitTally.exe as a user would, under Wine on a display
# of its own, against the Linux results service on this machine, then the
# Linux window with the same clicks, and compares what the two export; then,
# the Linux service stopped, HitTally.exe once more in a new prefix where it
# starts the zip's own Windows results service itself, over an index that
# service made of the same files, and compares its exports too.
#
# The zip is unpacked into a fresh Wine prefix with nothing else on the
# Windows PATH, so a DLL or plugin missing from the zip shows here as it would
# on a clean Windows. The window is driven with xdotool through the form's
# own geometry (res/TFHitTally.ui): keywords typed and, for Japanese ones,
# pasted from the X clipboard; 実行; both headers pressed; ゼロ詰め ticked and
# 実行 again; 出力 after each step, whose HitTally.csv must hold exactly the
# rows the service's counts and the sort's rules give; Escape ends it.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/check-windows.sh [--zip FILE] [--help]

Checks the Windows package end to end under Wine in Xvfb, and the Linux
window with the same clicks, against a results service started here on
127.0.0.1:18930 over a small corpus of its own; then the Windows window
against the Windows results service it starts from the package.

  --zip FILE  the package (default: build-windows/HitTally-<version>-windows.zip,
              made by scripts/package-windows.sh)
  --help      this text

Screenshots and the exported files are kept in build-windows/check-windows/.
Needs Wine (scripts/wine-prefix.sh installs it), the Windows kit, and, as root,
installs xdotool, xclip, ImageMagick, Xvfb, curl, jq and unzip when missing.
Exits 1 when a check fails, printing "N passed, M failed".
EOF
}

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD
version=$(sed -n 's/^project(HitTally VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zipfile=build-windows/HitTally-$version-windows.zip
while [ $# -gt 0 ]; do
  case "$1" in
    --zip) zipfile=$2; shift ;;
    --help | -h) usage; exit 0 ;;
    *) echo "check-windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

say() { echo "check-windows.sh: $*" >&2; }
die() { say "error: $*"; exit 1; }
# shellcheck source=scripts/windows-checks.sh
source scripts/windows-checks.sh

# The endpoint both builds of the window ask by default.
readonly port=18930
# Where the controls are in the window, from res/TFHitTally.ui (x, y of the
# form's client area): the keyword list, 実行, 出力, ゼロ詰め, and the two
# header cells of the grid (at 233,8; a 2-pixel frame; columns 200 and 100
# wide; a header row 20 high).
readonly memo_at=(120 300) run_at=(443 679) file_at=(529 679) zero_at=(243 683)
readonly header_keyword_at=(335 19) header_count_at=(485 19)

# ---------------------------------------------------------------- what it needs
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || true)
[ -n "$wine" ] || die "wine64 not found: the Windows tests cannot run (scripts/wine-prefix.sh installs Wine as root)"
kit=${HITTALLY_WINDOWS_KIT:-$(bash scripts/windows-kit.sh --print-path)}
[ -f "$kit/.complete" ] || die "no Windows kit at $kit: build it with scripts/windows-kit.sh"
[ -f "$zipfile" ] || die "no package $zipfile: make it with scripts/package-windows.sh"

need_tools xdotool=xdotool xclip=xclip import=imagemagick Xvfb=xvfb curl=curl jq=jq unzip=unzip iconv=libc-bin \
  ss=iproute2

# The Linux programs, as the default preset builds them; copied, so that a
# build running meanwhile does not change them under the check.
if [ ! -x build/hittally ] || [ ! -x build/hittally-results-service ]; then
  say "building the Linux window and service (default preset)"
  cmake --preset default >&2
  cmake --build --preset default --target hittally hittally-results-service -j"${HITTALLY_JOBS:-8}" >&2
fi
if ss -Hltn "sport = :$port" | grep -q .; then
  die "something already listens on port $port: the check needs the window's default endpoint"
fi

# ---------------------------------------------------------------- clean-up
tmp=$(mktemp -d "${TMPDIR:-/tmp}/hittally-check-windows.XXXXXX")
keep=$repo/build-windows/check-windows
rm -rf "$keep"
mkdir -p "$keep"
service_pid="" xvfb_pid="" app_pid="" clip_pid=""
cleanup() {
  local p
  for p in $app_pid $clip_pid $service_pid $xvfb_pid; do kill "$p" 2>/dev/null || true; done
  for p in "$tmp/prefix" "$tmp/prefix-service"; do
    if [ -d "$p" ]; then WINEPREFIX=$p wineserver -k 2>/dev/null || true; fi
  done
  for p in $app_pid $clip_pid $service_pid $xvfb_pid; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cp build/hittally build/hittally-results-service "$tmp/"


# ---------------------------------------------------------------- the service
# A corpus whose counts are all different and below ten, so that each sort
# has one right order whether counts compare as text or as numbers.
mkdir -p "$tmp/corpus" "$tmp/service-home"
printf '東京の桜。Tokyo hello\n' >"$tmp/corpus/a.txt"
printf '桜が咲く。Tokyo\n' >"$tmp/corpus/b.txt"
printf '京都の桜、Tokyo から。\n' >"$tmp/corpus/c.txt"
printf '東京タワー\n' >"$tmp/corpus/d.txt"
printf '桜もち\n' >"$tmp/corpus/e.txt"
# In the order they are entered: ASCII typed, Japanese pasted.
readonly keywords=(hello Tokyo 桜 zzz 東京)
is_japanese() { [[ "$1" == *[![:ascii:]]* ]]; }

mkdir -m 700 "$tmp/runtime"
start_service() {
  XDG_RUNTIME_DIR=$tmp/runtime HOME=$tmp/service-home \
    "$tmp/hittally-results-service" --corpus "$tmp/corpus" --db "$tmp/db" --port "$port" --no-words \
    >"$tmp/service.out" 2>"$tmp/service.err" &
  service_pid=$!
  local _
  for _ in $(seq 1 600); do
    if grep -qx "http://127.0.0.1:$port" "$tmp/service.out" 2>/dev/null; then return 0; fi
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  why "the service did not say its address: $(tail -n 3 "$tmp/service.err" | tr '\n' ' ')"
  return 1
}
check "the results service answers on 127.0.0.1:$port over a corpus of 5 documents" start_service || {
  echo "$passed passed, $failed failed"
  exit 1
}
key_file=$tmp/runtime/hittally/service-key

# The service's own counts: the documents its comparison gives in JSON, and
# what its results page says, the count the window reads (the first <b>…</b>
# after the results line; a page without that line, one that found nothing,
# gives no count).
declare -A count=() documents=()
page_count() { # page_count KEYWORD
  local page after marker='に一致する<[bB]>日本語</[bB]>のページ'
  page=$(curl -sf -H "X-HitTally-Key: $(cat "$key_file")" \
    "http://127.0.0.1:$port/hws/search?q=$(printf '%s' "$1" | jq -sRr @uri)" | iconv -f CP932 -t UTF-8) || return 1
  # shellcheck disable=SC2295 # the marker is a pattern: <b> in either case
  after=${page#*$marker}
  [ "$after" != "$page" ] || return 0
  after=${after#*<[bB]>}
  after=${after%%</[bB]>*}
  printf '%s' "${after//,/}"
}
read_counts() {
  local query json k
  query=$(printf '%s\n' "${keywords[@]}" | jq -sRr 'rtrimstr("\n") | @uri')
  json=$(curl -sf -H "X-HitTally-Key: $(cat "$key_file")" "http://127.0.0.1:$port/compare?format=json&k=$query") ||
    { why "/compare did not answer"; return 1; }
  while IFS=$'\t' read -r k n; do documents[$k]=$n; done < <(jq -r '.keywords[] | "\(.keyword)\t\(.documents)"' <<<"$json")
  for k in "${keywords[@]}"; do
    [ -n "${documents[$k]:-}" ] || { why "no count for $k in the JSON"; return 1; }
    [ "${documents[$k]}" -lt 10 ] || { why "$k counts ${documents[$k]}, not below ten"; return 1; }
    count[$k]=$(page_count "$k") || { why "no results page for $k"; return 1; }
    if [ "${documents[$k]}" -eq 0 ]; then
      [ -z "${count[$k]}" ] || { why "$k: the page says ${count[$k]}, the JSON 0"; return 1; }
    else
      [ "${count[$k]}" = "${documents[$k]}" ] || { why "$k: the page says '${count[$k]}', the JSON ${documents[$k]}"; return 1; }
    fi
  done
  local distinct
  distinct=$(printf '%s\n' "${documents[@]}" | sort -u | wc -l)
  [ "$distinct" -eq ${#keywords[@]} ] || { why "counts not all different: ${documents[*]}"; return 1; }
  why "the service counts: $(for k in "${keywords[@]}"; do printf '%s=%s ' "$k" "${documents[$k]}"; done)"
}
check "the service's counts of ${keywords[*]}, its JSON and its pages alike, all different" read_counts || {
  echo "$passed passed, $failed failed"
  exit 1
}

# ---------------------------------------------------------------- expected files
# What 出力 writes, in code page 932 with CRLF: the rows as the grid shows them.
# Rows as "keyword<TAB>count" lines, in the order entered.
rows_entered() { # rows_entered zero|plain
  local k n
  for k in "${keywords[@]}"; do
    n=${count[$k]}
    # Zero-filling reads a missing count as 0.
    [ "$1" = plain ] || n=$(printf '%08d' "$((10#${n:-0}))")
    printf '%s\t%s\n' "$k" "$n"
  done
}
# The grid's sort compares bytes of code page 932 text with a-z folded to A-Z
# (each byte, as the program's sort key does); the counts are all different.
sorted_rows() { # sorted_rows COLUMN(1|2) down|up < rows
  local column=$1 reverse=()
  [ "$2" = down ] && reverse=(-r)
  local k n by
  iconv -f UTF-8 -t CP932 | while IFS=$'\t' read -r k n; do
    if [ "$column" = 1 ]; then by=$k; else by=$n; fi
    # shellcheck disable=SC2018,SC2019 # bytes a-z exactly, as the sort key folds them
    printf '%s\t%s\t%s\n' "$(printf '%s' "$by" | LC_ALL=C tr a-z A-Z)" "$k" "$n"
  done | LC_ALL=C sort -t $'\t' -k1,1 "${reverse[@]}" | cut -f2,3 | iconv -f CP932 -t UTF-8
}
as_csv() { sed 's/\t/,/; s/$/\r/' | iconv -f UTF-8 -t CP932; }

rows_entered plain | as_csv >"$tmp/expect-1-run.csv"
rows_entered plain | sorted_rows 2 down | as_csv >"$tmp/expect-2-count-down.csv"
rows_entered plain | sorted_rows 2 up | as_csv >"$tmp/expect-3-count-up.csv"
rows_entered plain | sorted_rows 1 down | as_csv >"$tmp/expect-4-keyword-down.csv"
# A run fills the rows in the order entered again, each count zero-filled
# when ゼロ詰め is ticked as it runs.
rows_entered zero | as_csv >"$tmp/expect-5-zero-run.csv"
readonly stages=(1-run 2-count-down 3-count-up 4-keyword-down 5-zero-run)

# ---------------------------------------------------------------- the display
check "a display of its own (Xvfb)" start_display || {
  echo "$passed passed, $failed failed"
  exit 1
}

# ---------------------------------------------------------------- driving a window
win="" wx=0 wy=0 desktop="" label=""
click() { # click X Y: a point of the form's client area
  xdotool mousemove $((wx + $1)) $((wy + $2)) click 1
  sleep 0.4
}
shoot() { import -window root "$keep/$label-$1.png" 2>/dev/null; }

find_window() {
  local _
  for _ in $(seq 1 120); do
    win=$(xdotool search --onlyvisible --name 'Ver [0-9]' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$app_pid" 2>/dev/null || { why "the program ended at its start"; return 1; }
    sleep 0.5
  done
  [ -n "$win" ] || { why "no window named …Ver N after 60 s"; shoot no-window; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"
  wx=$X wy=$Y
  why "window $win at $wx,$wy, ${WIDTH}x$HEIGHT: $(xdotool getwindowname "$win")"
  if [ "$WIDTH" -ne 575 ] || [ "$HEIGHT" -ne 700 ]; then
    why "not the form's 575x700"
    return 1
  fi
}

enter_keywords() {
  local k got want
  click "${memo_at[@]}"
  for k in "${keywords[@]}"; do
    if is_japanese "$k"; then
      printf '%s' "$k" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
      clip_pid=$!
      sleep 0.3
      xdotool key ctrl+v
      sleep 0.3
    else
      xdotool type --delay 30 "$k"
    fi
    [ "$k" = "${keywords[-1]}" ] || xdotool key Return
  done
  # Read back through the clipboard: what the list holds, every character.
  sleep 0.3
  xdotool key ctrl+a ctrl+c
  sleep 0.5
  got=$(xclip -selection clipboard -o 2>/dev/null | tr -d '\r' || true)
  kill "$clip_pid" 2>/dev/null || true
  want=$(printf '%s\n' "${keywords[@]}")
  [ "$got" = "$want" ] || { why "the list holds $(printf '%q' "$got")"; return 1; }
}

# Presses 出力 until HitTally.csv is there (during a run the button does
# nothing), failing at once when a message box comes up.
export_csv() { # export_csv STAGE SECONDS
  local stage=$1 limit=$2 _ boxes
  rm -f "$desktop/HitTally.csv"
  for _ in $(seq 1 "$limit"); do
    boxes=$(other_windows "$win")
    if [ -n "$boxes" ]; then
      shoot "$stage-message"
      why "a message box: $boxes (screenshot $keep/$label-$stage-message.png)"
      return 1
    fi
    click "${file_at[@]}"
    sleep 0.6
    if [ -f "$desktop/HitTally.csv" ] && [ "$(wc -l <"$desktop/HitTally.csv")" -ge ${#keywords[@]} ]; then
      sleep 0.3
      cp "$desktop/HitTally.csv" "$keep/$label-$stage.csv"
      return 0
    fi
  done
  why "no HitTally.csv of ${#keywords[@]} rows in $desktop after $limit tries"
  shoot "$stage-timeout"
  return 1
}
same_as_expected() { # same_as_expected STAGE
  cmp -s "$keep/$label-$1.csv" "$tmp/expect-$1.csv" && return 0
  why "HitTally.csv differs from what the counts and the sort give:"
  diff <(iconv -f CP932 -t UTF-8 "$tmp/expect-$1.csv") <(iconv -f CP932 -t UTF-8 "$keep/$label-$1.csv" 2>&1) |
    sed 's/^/        /' >&2 || true
  return 1
}
stage() { # stage STAGE SECONDS
  export_csv "$1" "$2" && same_as_expected "$1"
}
ends_on_escape() {
  click 120 668 # a bare part of the form, so that the key goes to the window
  xdotool key Escape
  local _
  for _ in $(seq 1 60); do
    kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" 2>/dev/null || true; app_pid=""; return 0; }
    sleep 0.5
  done
  why "still running 30 s after Escape"
  return 1
}

# Every step the user takes, each checked; the first that fails ends this
# window's round, and the steps after it count as failed.
drive() { # drive LABEL
  label=$1
  local steps=(
    "the window appears, 575x700:find_window"
    "keywords typed and pasted arrive in the list:enter_keywords"
    "実行 counts every keyword; 出力 writes them in the order entered:run_and_export"
    "the 検索件数 header sorts by count, down first:sort_count_down"
    "pressed again, up:sort_count_up"
    "the 項目 header sorts by keyword, down:sort_keyword_down"
    "ゼロ詰め ticked and 実行 again: counts zero-filled to 8 digits:zero_run"
    "Escape closes the window and the program ends:ends_on_escape"
  )
  local s reached=1
  for s in "${steps[@]}"; do
    if [ "$reached" -eq 1 ]; then
      check "$label: ${s%%:*}" "${s##*:}" || reached=0
    else
      echo "FAIL  $label: ${s%%:*} (not reached)"
      failed=$((failed + 1))
    fi
  done
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ "$label" = windows ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$app_pid" ]; then wait "$app_pid" 2>/dev/null || true; fi
  app_pid=""
  # The next round must not find this window.
  local _
  for _ in $(seq 1 40); do
    xdotool search --onlyvisible --name 'Ver [0-9]' >/dev/null 2>&1 || break
    sleep 0.25
  done
}
run_and_export() {
  click "${run_at[@]}"
  # With nobody on the port the window starts the service and says so in a
  # dialog of its own until the service answers.
  if [ "$label" = windows-service ]; then until_service_started || return 1; fi
  stage 1-run 120 || return 1
  # The counts are in: what the window shows, with its Japanese text.
  shoot counts
  why "screenshot $keep/$label-counts.png"
}
until_service_started() {
  local i seen=0
  for i in $(seq 1 240); do
    if [ -n "$(other_windows "$win")" ]; then
      seen=1
    elif [ "$seen" -eq 1 ] || [ "$i" -gt 40 ]; then
      # Gone, or never seen in 10 s: the stage fails on any box left.
      return 0
    fi
    sleep 0.25
  done
  why "the dialog is still there after 60 s: $(other_windows "$win" | tr '\n' ' ')"
  shoot service-start
  return 1
}
sort_count_down() { click "${header_count_at[@]}" && stage 2-count-down 20; }
sort_count_up() { click "${header_count_at[@]}" && stage 3-count-up 20; }
sort_keyword_down() { click "${header_keyword_at[@]}" && stage 4-keyword-down 20; }
zero_run() {
  click "${zero_at[@]}"
  click "${run_at[@]}"
  stage 5-zero-run 120 || return 1
  shoot zero-filled
}

# ---------------------------------------------------------------- Windows
# A fresh prefix (a new Windows, as far as the program can tell), with the
# package's folder alone to find DLLs in: nothing of the kit or MinGW-w64 on
# the Windows PATH.
wine_env=$(bash scripts/wine-prefix.sh --prefix "$tmp/prefix" --print-env 2>"$tmp/prefix.log") ||
  die "the Wine prefix could not be made: $(cat "$tmp/prefix.log")"
eval "$wine_env"
export WINEPATH=""
# (Wine takes its own zlib1.dll before the package's, and cannot be told
# otherwise: its own programs break with the package's. zlib1.dll is the one
# DLL of the package that only a real Windows loads.)
[ -z "${QT_QPA_PLATFORM_PLUGIN_PATH:-}${QT_PLUGIN_PATH:-}" ] || die "Qt plugin paths are set"

place_package() {
  mkdir -p "$tmp/windows"
  unzip -q "$zipfile" -d "$tmp/windows" || return 1
  exe=$(find "$tmp/windows" -name HitTally.exe | head -n 1)
  [ -n "$exe" ] || { why "no HitTally.exe in $zipfile"; return 1; }
  # The owner's key where the Windows program reads it: %LOCALAPPDATA%\hittally.
  local local_app_data
  local_app_data=$(winepath -u "$("$WINELOADER" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
  [ -d "$local_app_data" ] || { why "no %LOCALAPPDATA% folder ($local_app_data)"; return 1; }
  mkdir -p "$local_app_data/hittally"
  chmod 700 "$local_app_data/hittally"
  install -m 600 "$key_file" "$local_app_data/hittally/service-key"
  # The Wine user's desktop: a folder of its own, not the link to the Linux
  # home folder a new prefix has.
  local user_folder
  user_folder=$(dirname "$local_app_data" | xargs dirname)
  desktop=$user_folder/Desktop
  [ ! -L "$desktop" ] || rm "$desktop"
  mkdir -p "$desktop"
  rm -f "$desktop/HitTally.csv"
}
check "the zip unpacked in a new Wine prefix, the owner's key in %LOCALAPPDATA%\\hittally" place_package || {
  echo "$passed passed, $failed failed"
  exit 1
}

start_windows() {
  # Wine names every DLL it loads, and from where, on its loaddll channel.
  WINEDEBUG=-all,+loaddll "$WINELOADER" "$exe" >"$tmp/windows.out" 2>"$tmp/windows.err" &
  app_pid=$!
}
start_windows
drive windows
cp "$tmp/windows.err" "$keep/windows-debug.log" 2>/dev/null || true

# Every DLL of the program's own that Wine loaded came from the package's
# folder, the windows platform and windowsvista style plugins among them.
dlls_from_package() { # dlls_from_package LOG [DLL...]: the plugins, and the DLLs named, among them
  local log=$1 loaded outside d
  shift
  loaded=$(grep -a -o 'Loaded L"[^"]*" at [0-9A-Fa-f]*: native' "$log" |
    sed 's/^Loaded L"//; s/" at .*//; s/\\\\/\//g' | sort -u || true)
  [ -n "$loaded" ] || { why "Wine named no DLL it loaded"; return 1; }
  why "loaded: $(echo "$loaded" | sed "s|^Z:$(dirname "$exe")/||" | tr '\n' ' ')"
  echo "$loaded" | grep -q -i '/platforms/qwindows.dll$' || { why "not the windows platform plugin"; return 1; }
  echo "$loaded" | grep -q -i '/styles/qwindowsvistastyle.dll$' || { why "not the windowsvista style"; return 1; }
  for d in "$@"; do
    echo "$loaded" | grep -q -i "/$d\$" || { why "not $d"; return 1; }
  done
  outside=$(echo "$loaded" | grep -v -i -F "Z:$(dirname "$exe")/" || true)
  [ -z "$outside" ] || { why "from outside the package: $outside"; return 1; }
}
check "windows: every DLL it loaded is the package's, the platform and style plugins among them" \
  dlls_from_package "$tmp/windows.err" || true

# ---------------------------------------------------------------- Linux
home=$tmp/linux-home
mkdir -p "$home/Desktop" "$home/.config"
desktop=$home/Desktop
start_linux() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DESKTOP_DIR HOME="$home" XDG_RUNTIME_DIR="$tmp/runtime" \
    QT_QPA_PLATFORM=xcb "$tmp/hittally" >"$tmp/linux.out" 2>"$tmp/linux.err" &
  app_pid=$!
}
start_linux
drive linux

# ---------------------------------------------------------------- the two alike
same_bytes() { # same_bytes LABEL: its exports and the Linux window's
  local s bad=0
  for s in "${stages[@]}"; do
    if ! cmp -s "$keep/$1-$s.csv" "$keep/linux-$s.csv"; then
      why "$s: the $1 and Linux exports differ (or one is missing)"
      bad=1
    fi
  done
  return "$bad"
}
check "the Windows and Linux exports are byte for byte the same at every step" same_bytes windows || true

# ---------------------------------------------------------------- the Windows service
# The Linux service stopped, a new prefix again with nothing on the Windows
# PATH: the zip's hittally-results-service.exe makes its index of the same
# files in its default folder (%LOCALAPPDATA%\hittally\index), and
# HitTally.exe, finding nobody on the port, starts that service itself, as
# it does on a user's Windows, with no console window showing.
# (The Windows service listens as Windows programs do, with the address its
# own alone, which Wine gives as a socket without SO_REUSEADDR: Linux then
# refuses the port while connections the Linux service closed wait out
# their TIME_WAIT, up to a minute.)
stop_linux_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
  local _
  for _ in $(seq 1 600); do
    if ! ss -Htan "sport = :$port" | grep -q .; then return 0; fi
    sleep 0.2
  done
  why "the port is still in use: $(ss -Htan "sport = :$port" | head -n 3 | tr '\n' ' ')"
  return 1
}
check "the Linux results service stopped, nothing listens on $port nor waits there" stop_linux_service || true

wine_env=$(bash scripts/wine-prefix.sh --prefix "$tmp/prefix-service" --print-env 2>"$tmp/prefix.log") ||
  die "the Wine prefix could not be made: $(cat "$tmp/prefix.log")"
eval "$wine_env"
export WINEPATH=""
# Under Wine a file's access list comes from its mode bits, and the service
# refuses to keep its key and index in folders others may read.
umask 077
service_exe=$(dirname "$exe")/hittally-results-service.exe
index_with_windows_service() {
  [ -f "$service_exe" ] || { why "no hittally-results-service.exe beside HitTally.exe"; return 1; }
  local rc=0
  "$WINELOADER" "$service_exe" --corpus "$(winepath -w "$tmp/corpus")" --index-only --no-words \
    >"$tmp/windows-index.out" 2>"$tmp/windows-index.err" || rc=$?
  [ "$rc" -eq 0 ] || { why "it exited with $rc: $(tail -n 3 "$tmp/windows-index.err" | tr '\n' ' ')"; return 1; }
  local local_app_data
  local_app_data=$(winepath -u "$("$WINELOADER" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
  [ -d "$local_app_data/hittally/index" ] || { why "no index in $local_app_data/hittally/index"; return 1; }
  service_key_file=$local_app_data/hittally/service-key
  why "$(tr -d '\r' <"$tmp/windows-index.err" | tail -n 1)"
  user_folder=$(dirname "$local_app_data" | xargs dirname)
  desktop=$user_folder/Desktop
  [ ! -L "$desktop" ] || rm "$desktop"
  mkdir -p "$desktop"
  rm -f "$desktop/HitTally.csv"
}
check "in a new prefix, the zip's hittally-results-service.exe indexes the 5 documents into %LOCALAPPDATA%\\hittally\\index" \
  index_with_windows_service || {
  echo "$passed passed, $failed failed"
  exit 1
}
# Started as Explorer or the Start menu start it, through the shell (start
# waits for it to end): a program of the windows subsystem, with no console
# of its own for the service to share (the loader started from here would
# give it this terminal's).
start_windows_service_round() {
  WINEDEBUG=-all,+loaddll "$WINELOADER" start /wait /unix "$exe" >"$tmp/windows-service.out" \
    2>"$tmp/windows-service.err" &
  app_pid=$!
}
start_windows_service_round
drive windows-service
cp "$tmp/windows-service.err" "$keep/windows-service-debug.log" 2>/dev/null || true

# The service the window started is still there, on the port, with no
# window of its own. (Under Wine the window has a console of its own, which
# a service started without CREATE_NO_WINDOW would share, windowless; so a
# console window is looked for here but would not show under Wine either
# way: it is on a real Windows that CREATE_NO_WINDOW keeps it away.)
service_started_by_window() {
  local holder answer
  # A socket of a Windows program is held by Wine's server.
  holder=$(ss -Hltnp "sport = :$port" 2>/dev/null || true)
  [[ "$holder" == *'(("wineserver'* ]] || { why "the port is held by: ${holder:-nobody}"; return 1; }
  answer=$(curl -sf -H "X-HitTally-Key: $(cat "$service_key_file")" "http://127.0.0.1:$port/hittally/service" |
    tr -d '\r') || { why "no answer on $port"; return 1; }
  [[ "$answer" == "hittally-results-service "* ]] || { why "$port answers '$answer'"; return 1; }
  local w name shown=""
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    case "$name" in "" | "Default IME") continue ;; esac
    shown+="$name; "
  done
  [ -z "$shown" ] || { why "windows on the display: $shown"; shoot service-windows; return 1; }
}
check "windows-service: the results service HitTally.exe started holds the port and shows no window" \
  service_started_by_window || true
check "windows-service: every DLL the window and the service loaded is the package's, Groonga's among them" \
  dlls_from_package "$tmp/windows-service.err" libgroonga.dll libarchive.dll || true
wineserver -k 2>/dev/null || true
check "the exports with the Windows service and the Linux window's are byte for byte the same at every step" \
  same_bytes windows-service || true

echo "$passed passed, $failed failed"
say "screenshots and exports in $keep"
[ "$failed" -eq 0 ]
