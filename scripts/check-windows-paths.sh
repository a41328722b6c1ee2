#!/usr/bin/env bash
# Counts with the Windows results service under Wine over a corpus whose
# folders and files are named in Japanese (資料/青空文庫 below 山田 太郎/𠮷田,
# a blank and a character outside code page 932; a file name with a blank,
# one in a folder, one compressed, a zip made by Info-ZIP whose entry is
# named in Japanese), its index and the words' dictionary fetched beside it
# below the same folders, and with the Linux service over the same files;
# the counts, by string and by lemma, and the export of every place with
# its source and title, must be the same.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/check-windows-paths.sh [--linux PROGRAM] [--windows PROGRAM]

  --linux PROGRAM    the Linux service (default: build/hittally-results-service)
  --windows PROGRAM  the Windows one (default:
                     build-windows-service/hittally-results-service.exe)
  --help             this text

Needs Wine (scripts/wine-prefix.sh), the service's Windows kit
(scripts/windows-service-kit.sh), UniDic installed here (unidic-mecab: the
Windows service finds it where it keeps the one it fetches), curl, jq and
zip. Exits 1 when a check
fails, printing what differs.
EOF
}

cd "$(dirname "${BASH_SOURCE[0]}")/.."
linux=build/hittally-results-service
windows=build-windows-service/hittally-results-service.exe
while [ $# -gt 0 ]; do
  case "$1" in
    --linux) linux=$2; shift ;;
    --windows) windows=$2; shift ;;
    --help | -h) usage; exit 0 ;;
    *) echo "check-windows-paths.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
for program in "$linux" "$windows"; do
  [ -x "$program" ] || { echo "check-windows-paths.sh: no $program (see --help)" >&2; exit 2; }
done
windows=$(realpath "$windows")
kit=$(bash scripts/windows-service-kit.sh 2>/dev/null | tail -n 1)
eval "$(bash scripts/wine-prefix.sh --service-kit "$kit" --print-env)"

umask 077
scratch=$(mktemp -d /tmp/hittally-paths.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"' EXIT
user="$scratch/山田 太郎/𠮷田"
corpus=$user/資料/青空文庫
mkdir -p "$corpus/短編 集" "$scratch/zip/文書"
printf '桜の花が咲いた。吾輩は猫である。\n' >"$corpus/吾輩は猫である.txt"
printf '猫と桜と犬。桜が散る。\n' >"$corpus/短編 集/羅生門.txt"
printf '猫が三匹、猫と猫。\n' >"$corpus/𠮷野 家.txt"
printf '犬も歩けば棒に当たる。桜。\n' | gzip >"$corpus/犬.txt.gz"
printf '桜の下で猫が寝る。\n' >"$scratch/zip/文書/桜.txt"
(cd "$scratch/zip" && zip -q "$corpus/図書.zip" 文書/桜.txt)
# Where the Windows service keeps the dictionary it fetches: beside its index.
mkdir -p "$user/corpora/unidic"
ln -s /var/lib/mecab/dic/unidic "$user/corpora/unidic/dictionary"

# Starts a service (the command after its name and key file) and sets port
# once it serves and its index run and words pass are done.
port=""
serve() {
  local name=$1 key=$2
  shift 2
  "$@" --port 0 >"$scratch/$name.out" 2>"$scratch/$name.err" &
  pids+=($!)
  port=""
  for _ in $(seq 600); do
    kill -0 "${pids[-1]}" 2>/dev/null || break
    port=$(head -n 1 "$scratch/$name.out" 2>/dev/null | tr -d '\r' | sed -n 's|^http://127.0.0.1:||p')
    if [ -n "$port" ] && curl -sf -H "X-HitTally-Key: $(cat "$key")" "http://127.0.0.1:$port/hittally/sources" |
      jq -e '.running == false' >/dev/null 2>&1; then
      return
    fi
    sleep 0.5
  done
  echo "check-windows-paths.sh: the $name service did not serve:" >&2
  cat "$scratch/$name.err" >&2
  exit 1
}

mkdir -m 700 "$scratch/runtime"
linux_key=$scratch/runtime/hittally/service-key
windows_key=$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/hittally/service-key
# The Windows names of the same folders: Wine's drive Z: is /.
wine_path() { local path=${1//\//\\}; echo "Z:$path"; }
XDG_RUNTIME_DIR=$scratch/runtime serve linux "$linux_key" "$linux" --db "$scratch/linux/索引" --corpus "$corpus"
linux_port=$port
serve windows "$windows_key" "$WINELOADER" "$windows" --db "$(wine_path "$user/索引")" --corpus "$(wine_path "$corpus")"
windows_port=$port

passed=0
failed=0
# The same answer from both: JSON through a filter (the sources' paths left
# out: each system writes its own), or a table as it is.
ask() { curl -sf -H "X-HitTally-Key: $(cat "$1")" "http://127.0.0.1:$2$3"; }
same() {
  local what=$1 filter=${2:-} a b
  if [ -n "$filter" ]; then
    a=$(ask "$linux_key" "$linux_port" "$what" | jq -cS "$filter")
    b=$(ask "$windows_key" "$windows_port" "$what" | jq -cS "$filter")
  else
    a=$(ask "$linux_key" "$linux_port" "$what")
    b=$(ask "$windows_key" "$windows_port" "$what")
  fi
  if [ -n "$a" ] && [ "$a" = "$b" ]; then
    passed=$((passed + 1))
    echo "same: $what"
  else
    failed=$((failed + 1))
    printf 'differs: %s\n  Linux:   %s\n  Windows: %s\n' "$what" "$a" "$b"
  fi
}
counts='del(.. | .path?)'
same "/compare?format=json&k=%E6%A1%9C%0A%E7%8C%AB%0A%E7%8A%AC" "$counts"
same "/compare?format=json&by=lemma&k=%E5%92%B2%E3%81%8F%0A%E5%AF%9D%E3%82%8B" "$counts"
same "/export?format=tsv&q=%E6%A1%9C"
same "/export?format=tsv&q=%E7%8C%AB"
same "/hittally/sources" '[.sources[] | {documents, kind, state}]'
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
