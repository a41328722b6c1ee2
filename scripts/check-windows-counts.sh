#!/usr/bin/env bash
# HitTally on Windows as a user there gets it, checked against the Linux
# service: the setup installed silently for a user whose folder has a
# Japanese name (山田太郎), HitTally.exe started, which starts the installed
# service itself; a source folder C:\資料\青空文庫 of Japanese file names
# added through the sources' API (as the sources window adds it), UniDic
# fetched through the catalogue (from a copy served here of the dictionary
# this machine has), the words cut; then 100 keywords pasted into the window,
# 実行 and 出力, and asked of the service by lemma and for what surrounds
# them. Every figure must equal the Linux service's over the same files;
# the uninstaller removes the programs and, asked to, the data.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/check-windows-counts.sh [--setup FILE] [--help]

Installs the Windows setup in a fresh Wine prefix for the user 山田太郎 and
compares what the installed HitTally counts, by the window, by lemma and
around each keyword, with the Linux service over the same corpus.

  --setup FILE  the setup (default: build-windows/HitTally-<version>-setup.exe,
                made by scripts/package-windows.sh)
  --help        this text

Screenshots, exports and answers are kept in build-windows/check-windows-counts/.
Needs Wine, the Linux build (built with the default preset when missing), and
UniDic installed on this machine (the Linux service's); as root, installs
Xvfb, xdotool, xclip, ImageMagick, curl, jq and python3 when missing.
Exits 1 when a check fails, printing "N passed, M failed".
EOF
}

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD
version=$(sed -n 's/^project(HitTally VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=build-windows/HitTally-$version-setup.exe
while [ $# -gt 0 ]; do
  case "$1" in
    --setup) setup=$2; shift ;;
    --help | -h) usage; exit 0 ;;
    *) echo "check-windows-counts.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

say() { echo "check-windows-counts.sh: $*" >&2; }
die() { say "error: $*"; exit 1; }
# shellcheck source=scripts/windows-checks.sh
source scripts/windows-checks.sh

# The window asks 127.0.0.1:18930 and starts the service there; the Linux
# service of the comparison and the dictionary's server keep out of its way.
readonly port=18930 linux_port=18936 files_port=18937
readonly user=山田太郎
readonly unidic=/var/lib/mecab/dic/unidic
readonly dictionary_files=(sys.dic matrix.bin char.bin unk.dic dicrc)

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || true)
[ -n "$wine" ] || die "wine64 not found (scripts/wine-prefix.sh installs Wine as root)"
[ -f "$setup" ] || die "no setup $setup: make it with scripts/package-windows.sh"
for f in "${dictionary_files[@]}"; do
  [ -e "$unidic/$f" ] || die "no $unidic/$f: the comparison needs UniDic here (apt-get install unidic-mecab)"
done
need_tools xdotool=xdotool xclip=xclip import=imagemagick Xvfb=xvfb curl=curl jq=jq python3=python3 \
  iconv=libc-bin ss=iproute2
if [ ! -x build/hittally-results-service ]; then
  say "building the Linux service (default preset)"
  cmake --preset default >&2
  cmake --build --preset default --target hittally-results-service -j"${HITTALLY_JOBS:-8}" >&2
fi
for p in $port $linux_port $files_port; do
  if ss -Hltn "sport = :$p" | grep -q .; then die "something already listens on port $p"; fi
done

# ---------------------------------------------------------------- clean-up
tmp=$(mktemp -d "${TMPDIR:-/tmp}/hittally-check-counts.XXXXXX")
keep=$repo/build-windows/check-windows-counts
rm -rf "$keep"
mkdir -p "$keep"
linux_pid="" files_pid="" xvfb_pid="" app_pid="" clip_pid=""
cleanup() {
  local p
  for p in $app_pid $clip_pid $linux_pid $files_pid; do kill "$p" 2>/dev/null || true; done
  if [ -d "$tmp/prefix" ]; then WINEPREFIX=$tmp/prefix wineserver -k 2>/dev/null || true; fi
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  for p in $app_pid $clip_pid $linux_pid $files_pid $xvfb_pid; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cp build/hittally-results-service "$tmp/"
cp "$setup" "$tmp/setup.exe"


# ---------------------------------------------------------------- the corpus
# 150 short documents of Japanese sentences made from a few word lists, so
# that nouns, places, verbs and adjectives in several forms occur a
# different number of times; the 100 keywords are those words and forms,
# two keywords of two terms, ASCII ones and two that never occur.
make_corpus() {
  python3 - "$tmp/corpus/資料/青空文庫" "$tmp/keywords.txt" <<'EOF'
import os, random, sys

folder, keywords_file = sys.argv[1], sys.argv[2]
rng = random.Random(20270103)
nouns = "桜 猫 犬 本 手紙 電車 映画 音楽 写真 料理 学校 先生 学生 友達 家族 天気 季節 花火 祭り 海 山 川 空 雲 雨 雪 風 月 星 時計".split()
places = "東京 京都 大阪 札幌 福岡 名古屋 横浜 神戸 奈良 仙台 広島 長崎 金沢 那覇 函館 鎌倉 松山 熊本 新潟 富山".split()
verbs = [("食べる", "食べた", "食べない", "食べて"), ("読む", "読んだ", "読まない", "読んで"),
         ("書く", "書いた", "書かない", "書いて"), ("見る", "見た", "見ない", "見て"),
         ("行く", "行った", "行かない", "行って"), ("来る", "来た", "来ない", "来て"),
         ("話す", "話した", "話さない", "話して"), ("歩く", "歩いた", "歩かない", "歩いて")]
adjectives = [("高い", "高かった", "高く"), ("美しい", "美しかった", "美しく"), ("寒い", "寒かった", "寒く"),
              ("新しい", "新しかった", "新しく")]

def sentence():
    n, p, v, a = rng.choice(nouns), rng.choice(places), rng.choice(verbs), rng.choice(adjectives)
    kind = rng.randrange(4)
    if kind == 0:
        return f"{p}で{n}を{rng.choice(v)}。"
    if kind == 1:
        return f"{n}は{rng.choice(a)}{'なった' if rng.random() < .3 else ''}。"
    if kind == 2:
        return f"{p}の{n}が{rng.choice(a[:2])}と{rng.choice(v[1:])}。"
    return f"{n}と{rng.choice(nouns)}を{p}へ持って{rng.choice(v[1:])}。"

os.makedirs(folder)
for i in range(150):
    body = "".join(sentence() for _ in range(rng.randrange(2, 9)))
    if i % 7 == 0:
        body += " Tokyo tower"
    with open(os.path.join(folder, f"{rng.choice(places)}の話{i:03d}.txt"), "w", encoding="utf-8") as f:
        f.write(body + "\n")
keywords = (nouns + places + [f for v in verbs for f in v] + [f for a in adjectives for f in a[:2]] +
            ["桜の花", "京都で", "美しく", "桜 東京", "猫 京都", "雨 寒い", "Tokyo", "tower", "ポフポフラ", "存在しない語"])
assert len(keywords) == 100
with open(keywords_file, "w", encoding="utf-8") as f:
    f.write("\n".join(keywords) + "\n")
EOF
}
check "a corpus of 150 documents with Japanese names, and 100 keywords" make_corpus || finish
mapfile -t keywords <"$tmp/keywords.txt"

# ---------------------------------------------------------------- the Linux side
# The Linux service over the same files, its words cut with this machine's
# UniDic: the figures the Windows side must give.
mkdir -m 700 "$tmp/runtime" "$tmp/linux-home"
linux() {
  XDG_RUNTIME_DIR=$tmp/runtime HOME=$tmp/linux-home "$tmp/hittally-results-service" "$@"
}
start_linux_service() {
  linux --corpus "$tmp/corpus/資料/青空文庫" --db "$tmp/linux-db" --index-only >"$tmp/linux-index.out" 2>&1 ||
    { why "the Linux index run failed: $(tail -n 3 "$tmp/linux-index.out")"; return 1; }
  XDG_RUNTIME_DIR=$tmp/runtime HOME=$tmp/linux-home "$tmp/hittally-results-service" --db "$tmp/linux-db" \
    --port "$linux_port" >"$tmp/linux.out" 2>"$tmp/linux.err" &
  linux_pid=$!
  local _
  for _ in $(seq 1 300); do
    grep -qx "http://127.0.0.1:$linux_port" "$tmp/linux.out" 2>/dev/null && return 0
    kill -0 "$linux_pid" 2>/dev/null || break
    sleep 0.1
  done
  why "the Linux service did not start: $(tail -n 3 "$tmp/linux.err")"
  return 1
}
check "the Linux service indexes the corpus, cuts its words and serves it" start_linux_service || finish
linux_key=$(cat "$tmp/runtime/hittally/service-key")

ask() { # ask PORT KEY PATH: the service's answer, or failure
  curl -sf --max-time 60 -H "X-HitTally-Key: $2" "http://127.0.0.1:$1$3"
}
uri() { printf '%s' "$1" | jq -sRr @uri; }
all_keywords=$(printf '%s\n' "${keywords[@]}" | jq -sRr 'rtrimstr("\n") | @uri')
# The answers compared: the source named by its path on each system, so the
# path is left out; everything else is kept as it came, keys in order.
comparable() { jq -S 'walk(if type == "object" then del(.path) else . end)'; }

# What each side answers: counts as strings and by lemma for all keywords
# at once, and what surrounds each keyword.
answers() { # answers PORT KEY DIR
  local at=$1 key=$2 dir=$3 i=0 k
  mkdir -p "$dir"
  ask "$at" "$key" "/compare?format=json&k=$all_keywords" | comparable >"$dir/strings.json" || return 1
  ask "$at" "$key" "/compare?format=json&by=lemma&k=$all_keywords" | comparable >"$dir/lemmas.json" || return 1
  for k in "${keywords[@]}"; do
    i=$((i + 1))
    ask "$at" "$key" "/around?format=json&q=$(uri "$k")" | comparable >"$dir/around-$i.json" || return 1
  done
}
linux_answers() {
  answers "$linux_port" "$linux_key" "$keep/linux" || { why "the Linux service did not answer"; return 1; }
  local counted
  counted=$(jq '[.keywords[] | select(.documents > 0)] | length' "$keep/linux/lemmas.json")
  [ "$counted" -ge 80 ] || { why "only $counted keywords found by lemma"; return 1; }
  jq -e '(.not_counted // []) | length == 0' "$keep/linux/lemmas.json" >/dev/null || { why "lemmas not all counted"; return 1; }
}
check "the Linux service answers the 100 keywords as strings, by lemma and around each" linux_answers || finish

# ---------------------------------------------------------------- a new Windows
# A fresh prefix whose user is 山田太郎, with nothing on the Windows PATH.
wine_env=$(USER=$user LOGNAME=$user bash scripts/wine-prefix.sh --prefix "$tmp/prefix" --print-env \
  2>"$tmp/prefix.log") || die "the Wine prefix could not be made: $(cat "$tmp/prefix.log")"
eval "$wine_env"
export WINEPATH="" USER=$user LOGNAME=$user
# Under Wine a file's access list comes from its mode bits.
umask 077
win() { "$WINELOADER" "$@"; }
# The user's folders where Wine makes them (cmd would print their names in
# the console's code page, which has no 山田太郎).
drive_c=$WINEPREFIX/drive_c
user_folder=$drive_c/users/$user
local_app_data=$user_folder/AppData/Local
app_data=$user_folder/AppData/Roaming
install_dir=$local_app_data/Programs/HitTally
desktop=$user_folder/Desktop
japanese_user() {
  [ "$(basename "$user_folder")" = "$user" ] || { why "the user's folder is $user_folder"; return 1; }
  [ -d "$app_data" ] || { why "no %APPDATA% ($app_data)"; return 1; }
  # The desktop a folder of its own, not the link to the Linux home a new
  # prefix has.
  [ ! -L "$desktop" ] || rm "$desktop"
  mkdir -p "$desktop"
}
check "a new Windows whose user's folder is $user" japanese_user || finish

install_silently() {
  local rc=0
  win "$(winepath -w "$tmp/setup.exe")" /S >"$tmp/setup.out" 2>&1 || rc=$?
  wineserver -w
  [ "$rc" -eq 0 ] || { why "the setup exited with $rc"; return 1; }
  local f
  for f in HitTally.exe hittally-sources.exe hittally-results-service.exe uninstall.exe; do
    [ -f "$install_dir/$f" ] || { why "no $f in $install_dir"; return 1; }
  done
}
check "the setup installs silently (/S) below $user's folder" install_silently || finish

# The catalogue's UniDic entry, as the user's catalogue may give it: the
# same files, from a package served here (the dictionary this machine has,
# in a tar of the Debian package's layout) with its size and SHA-256.
serve_dictionary() {
  mkdir -p "$tmp/files"
  local members=() f
  for f in "${dictionary_files[@]}"; do members+=("var/lib/mecab/dic/unidic/$f"); done
  tar -C / -chf "$tmp/files/unidic.tar" "${members[@]}" || return 1
  local size sha
  size=$(stat -c %s "$tmp/files/unidic.tar")
  sha=$(sha256sum "$tmp/files/unidic.tar" | cut -d' ' -f1)
  mkdir -p "$app_data/hittally"
  jq -n --arg url "http://127.0.0.1:$files_port/unidic.tar" --argjson size "$size" --arg sha "$sha" \
    --argjson files "$(printf '%s\n' "${members[@]}" | jq -R . | jq -s .)" \
    '{entries: [{id: "unidic", name: "UniDic 3.1.1（語の辞書）", description: "この検査のための写し",
      licence: "BSD-3-Clause", attribution: "UniDic", kind: "words-dictionary", url: $url, size: $size,
      download_bytes: $size, text_bytes: $size, sha256: $sha, files: $files}]}' \
    >"$app_data/hittally/catalogue.json"
  python3 -m http.server "$files_port" --bind 127.0.0.1 --directory "$tmp/files" >"$tmp/files.log" 2>&1 &
  files_pid=$!
  local _
  for _ in $(seq 1 100); do
    curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$files_port/unidic.tar" && return 0
    sleep 0.1
  done
  why "the dictionary's server did not start: $(tail -n 3 "$tmp/files.log")"
  return 1
}
check "UniDic served here as the user's catalogue's entry (%APPDATA%\\hittally\\catalogue.json)" serve_dictionary ||
  finish

# ---------------------------------------------------------------- the display
check "a display of its own (Xvfb)" start_display || finish

# Where the controls are in the window, from res/TFHitTally.ui (x, y of the
# form's client area): the keyword list, 実行, 出力.
readonly memo_at=(120 300) run_at=(443 679) file_at=(529 679)
win_id="" wx=0 wy=0
click() {
  xdotool mousemove $((wx + $1)) $((wy + $2)) click 1
  sleep 0.4
}
shoot() { import -window root "$keep/$1.png" 2>/dev/null || true; }
# Started as the Start menu starts it, through the shell.
start_window() {
  win start /wait /unix "$install_dir/HitTally.exe" >"$tmp/window.out" 2>"$tmp/window.err" &
  app_pid=$!
  local _
  for _ in $(seq 1 120); do
    win_id=$(xdotool search --onlyvisible --name 'Ver [0-9]' 2>/dev/null | head -n 1 || true)
    [ -n "$win_id" ] && break
    sleep 0.5
  done
  [ -n "$win_id" ] || { why "no window after 60 s"; shoot no-window; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$win_id")"
  wx=$X wy=$Y
}
check "the installed HitTally.exe starts, its window shown" start_window || finish

paste_keywords() { # paste_keywords FILE: the list replaced by the file's lines
  click "${memo_at[@]}"
  xdotool key ctrl+a Delete
  xclip -selection clipboard -quiet <"$1" >/dev/null 2>&1 &
  clip_pid=$!
  sleep 0.3
  xdotool key ctrl+v
  sleep 0.5
  kill "$clip_pid" 2>/dev/null || true
}

# The first run, with nothing to count in yet: the window starts the
# installed service (none answers on the port), which serves an empty index,
# and says once that there is nothing to count in.
first_run() {
  printf '桜\n' >"$tmp/one.txt"
  paste_keywords "$tmp/one.txt"
  click "${run_at[@]}"
  local _ boxes=""
  for _ in $(seq 1 240); do
    [ -f "$local_app_data/hittally/service-key" ] && ss -Hltn "sport = :$port" | grep -q . && break
    sleep 0.5
  done
  [ -f "$local_app_data/hittally/service-key" ] || { why "no service key after 2 minutes"; shoot first-run; return 1; }
  windows_key=$(cat "$local_app_data/hittally/service-key")
  # The notice, titled ヒットタリー (the dialog that waits for the service is
  # titled HitTally, and goes).
  for _ in $(seq 1 120); do
    boxes=$(other_windows "$win_id" | grep ' ヒットタリー$' || true)
    [ -n "$boxes" ] && break
    sleep 0.5
  done
  shoot first-run
  [ -n "$boxes" ] || { why "no notice that there is nothing to count in: $(other_windows "$win_id")"; return 1; }
  # Its 検索対象を入手… opens the sources window's 入手… dialog; 閉じる closes it.
  local notice=${boxes%% *} opened=""
  eval "$(xdotool getwindowgeometry --shell "$notice")"
  xdotool mousemove $((X + WIDTH - 144)) $((Y + HEIGHT - 22)) click 1
  for _ in $(seq 1 60); do
    opened=$(other_windows "$win_id" | grep -v "^$notice " || true)
    [ -n "$opened" ] && break
    sleep 0.5
  done
  shoot obtain
  [ -n "$opened" ] || { why "検索対象を入手… opened nothing"; return 1; }
  why "検索対象を入手… opened: $(echo "$opened" | cut -d' ' -f2- | tr '\n' ' ')"
  pkill -f 'hittally-sources\.exe' || true
  xdotool mousemove $((X + WIDTH - 49)) $((Y + HEIGHT - 22)) click 1
  for _ in $(seq 1 20); do
    [ -z "$(other_windows "$win_id")" ] && return 0
    sleep 0.5
  done
  why "a window stays: $(other_windows "$win_id")"
  return 1
}
check "the first run starts the installed service and says once there is nothing to count in" first_run || finish

windows_status() { ask "$port" "$windows_key" /hittally/sources; }
post() { # post PATH JSON: the service's answer; fails on an HTTP error
  local code
  code=$(curl -s -o "$tmp/posted" -w '%{http_code}' --max-time 60 -H "X-HitTally-Key: $windows_key" \
    -H 'Content-Type: application/json' --data "$2" "http://127.0.0.1:$port$1") || code=000
  cat "$tmp/posted" 2>/dev/null || true
  [[ "$code" == 2?? ]] || { echo " (HTTP $code)"; return 1; }
}
add_source_and_dictionary() {
  local body
  body=$(jq -n --arg path 'C:\資料\青空文庫' '{path: $path}')
  mkdir -p "$drive_c/資料"
  cp -r "$tmp/corpus/資料/青空文庫" "$drive_c/資料/"
  post /hittally/sources/add "$body" >"$keep/add-source.json" ||
    { why "the source was not added: $(cat "$keep/add-source.json")"; return 1; }
  post /hittally/fetch '{"id":"unidic"}' >"$keep/fetch-unidic.json" ||
    { why "the fetch was not started: $(cat "$keep/fetch-unidic.json")"; return 1; }
  # Indexed, the dictionary fetched and the words cut: no keyword's lemma
  # figure left unknown, nothing running.
  local _ status lemmas
  for _ in $(seq 1 600); do
    status=$(windows_status || true)
    if [ -n "$status" ] && jq -e '.running == false and (.sources | length) == 1 and
        .sources[0].state == "current" and .sources[0].documents == 150' <<<"$status" >/dev/null; then
      lemmas=$(ask "$port" "$windows_key" "/compare?format=json&by=lemma&k=$(uri 桜)" || true)
      [ -n "$lemmas" ] && jq -e '(.not_counted // []) | length == 0' <<<"$lemmas" >/dev/null && return 0
    fi
    sleep 1
  done
  why "not indexed with its words after 10 minutes: $status"
  ask "$port" "$windows_key" /hittally/fetch >"$keep/fetch-status.json" || true
  return 1
}
check "C:\\資料\\青空文庫 added through the sources' API, UniDic fetched, 150 documents indexed with their words" \
  add_source_and_dictionary || finish

# The window's counts: 出力 writes HitTally.csv on the desktop, in code page
# 932 with CRLF, a row per keyword in the order entered, each count the
# documents the Linux service counts (none where it finds nothing).
expected_csv() {
  jq -r '.keywords[] | "\(.keyword),\(if .documents == 0 then "" else .documents end)"' "$keep/linux/strings.json" |
    sed 's/$/\r/' | iconv -f UTF-8 -t CP932
}
window_counts() {
  paste_keywords "$tmp/keywords.txt"
  click "${run_at[@]}"
  rm -f "$desktop/HitTally.csv"
  local _
  for _ in $(seq 1 300); do
    [ -z "$(other_windows "$win_id")" ] || { why "a message box: $(other_windows "$win_id")"; shoot message; return 1; }
    click "${file_at[@]}"
    sleep 0.6
    if [ -f "$desktop/HitTally.csv" ] && [ "$(wc -l <"$desktop/HitTally.csv")" -ge 100 ]; then
      sleep 0.3
      cp "$desktop/HitTally.csv" "$keep/HitTally.csv"
      break
    fi
  done
  shoot counts
  [ -f "$keep/HitTally.csv" ] || { why "no HitTally.csv of 100 rows on $desktop"; return 1; }
  expected_csv >"$tmp/expected.csv"
  cmp -s "$tmp/expected.csv" "$keep/HitTally.csv" && return 0
  why "HitTally.csv differs from the Linux service's counts:"
  diff <(iconv -f CP932 -t UTF-8 "$tmp/expected.csv") <(iconv -f CP932 -t UTF-8 "$keep/HitTally.csv") |
    head -n 20 | sed 's/^/        /' >&2 || true
  return 1
}
check "100 keywords pasted, 実行 and 出力: the window's counts equal the Linux service's" window_counts || true

same_answers() {
  answers "$port" "$windows_key" "$keep/windows" || { why "the Windows service did not answer"; return 1; }
  local f bad=0
  for f in "$keep/linux"/*.json; do
    if ! cmp -s "$f" "$keep/windows/$(basename "$f")"; then
      why "$(basename "$f") differs:"
      diff "$f" "$keep/windows/$(basename "$f")" | head -n 10 | sed 's/^/        /' >&2 || true
      bad=1
    fi
  done
  return "$bad"
}
check "the Windows service's strings, lemmas and what surrounds each keyword equal the Linux service's" \
  same_answers || true

# ---------------------------------------------------------------- uninstalled
uninstall_all() {
  kill "$app_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  local rc=0
  win "$(winepath -w "$install_dir/uninstall.exe")" /S /REMOVEDATA >"$tmp/uninstall.out" 2>&1 || rc=$?
  wineserver -w
  [ "$rc" -eq 0 ] || { why "the uninstaller exited with $rc"; return 1; }
  [ ! -e "$install_dir/HitTally.exe" ] || { why "HitTally.exe is still in $install_dir"; return 1; }
  # (Windows names are of either case; the folder on this side has one.)
  local left
  left=$(find "$local_app_data" -maxdepth 2 -iname index -o -maxdepth 2 -iname corpora | grep -i '/hittally/' || true)
  [ -z "$left" ] || { why "still there: $left"; return 1; }
  [ -d "$drive_c/資料/青空文庫" ] || { why "the user's own source folder went too"; return 1; }
}
check "the uninstaller (/S /REMOVEDATA) removes the programs, the index and the corpora, not the user's files" \
  uninstall_all || true

finish
