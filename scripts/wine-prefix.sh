#!/usr/bin/env bash
# Runs a program of HitTally's Windows build under Wine, in a 64-bit Wine
# prefix made once for the purpose: Japanese text drawn in a Japanese font
# (Debian's IPA Gothic, which Wine reads through fontconfig once the names a
# Japanese Windows uses for its interface fonts point to it), the Windows kit's
# DLLs and MinGW-w64's runtime (libstdc++, libgcc_s_seh, libwinpthread) on the
# Windows PATH, and no first-start dialogs for Mono or Gecko.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/wine-prefix.sh [--kit DIR] [--service-kit DIR] [--prefix DIR]
                              [--xvfb] [--print-env] [-- COMMAND [ARG...]]

Makes the Wine prefix when it is not there yet, then runs COMMAND in it, or
with --print-env prints the environment as `export` lines for eval. COMMAND is
a program, `wine64 build-windows/hittally.exe`, or a test run:
`ctest --test-dir build-windows` runs each test through the emulator that
cmake/mingw-w64-x86_64.cmake sets (Wine's 64-bit loader), in this prefix.

  --kit DIR     the Windows kit whose bin/ goes on the Windows PATH
                (default: $HITTALLY_WINDOWS_KIT, else the kit that
                scripts/windows-kit.sh would use, when it is whole)
  --service-kit DIR
                the kit of the service's libraries, whose bin/ goes on the
                Windows PATH too (default: $HITTALLY_WINDOWS_SERVICE_KIT, else
                none: the windows need none of it)
  --prefix DIR  the Wine prefix (default: $HITTALLY_WINE_PREFIX, else
                ~/.cache/hittally/wine-prefix)
  --xvfb        run COMMAND on a display of its own (xvfb-run, 1024x768x24)
  --print-env   print the environment instead of running anything
  --help        this text

As root, missing packages (Wine, Xvfb, the font) are installed with apt-get.
EOF
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# fonts-wine gives Wine its own Tahoma, the font of its dialogs and of Qt's
# default; without it Latin text falls to whatever fontconfig picks.
readonly wine_packages=(wine wine64 fonts-wine xvfb xauth fonts-ipafont-gothic fontconfig)
readonly mingw_runtime=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

kit=${HITTALLY_WINDOWS_KIT:-}
service_kit=${HITTALLY_WINDOWS_SERVICE_KIT:-}
prefix=${HITTALLY_WINE_PREFIX:-$HOME/.cache/hittally/wine-prefix}
xvfb=0
print_env=0
while [ $# -gt 0 ]; do
  case "$1" in
    --kit) kit=$2; shift ;;
    --service-kit) service_kit=$2; shift ;;
    --prefix) prefix=$2; shift ;;
    --xvfb) xvfb=1 ;;
    --print-env) print_env=1 ;;
    --help | -h) usage; exit 0 ;;
    --) shift; break ;;
    *) echo "wine-prefix.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
if [ $# -eq 0 ] && [ "$print_env" -eq 0 ]; then
  usage >&2
  exit 2
fi

say() { echo "wine-prefix.sh: $*" >&2; }

missing=()
for p in "${wine_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    say "missing packages (run as root to install them): ${missing[*]}"
    exit 1
  fi
  say "installing: ${missing[*]}"
  apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ -z "$kit" ]; then
  guess=$(bash "$here/windows-kit.sh" --print-path)
  [ ! -f "$guess/.complete" ] || kit=$guess
fi
[ -z "$kit" ] || kit=$(cd "$kit" && pwd)
[ -z "$service_kit" ] || service_kit=$(cd "$service_kit" && pwd)
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)

# The 64-bit loader itself: Debian's `wine` is a wrapper that looks for the
# 32-bit one first and says so on every start when it is not there.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

windows_path() { # a Linux path as Wine's Z: drive sees it
  printf 'Z:%s' "${1//\//\\}"
}
winepath=""
for d in ${kit:+"$kit/bin"} ${service_kit:+"$service_kit/bin"} "${mingw_runtime[@]}"; do
  winepath="${winepath:+$winepath;}$(windows_path "$d")"
done

# Wine starts its own helper processes through WINELOADER; Debian's wrapper
# sets it, and so must whoever calls the loader directly.
export WINELOADER=$wine WINEPREFIX=$prefix WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPATH=$winepath
# Settings of the Linux side must not reach a Windows Qt: a test run with
# QT_QPA_PLATFORM=offscreen would otherwise ask Qt for a plugin it lacks.
export QT_QPA_PLATFORM=windows
unset QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH QT_QPA_FONTDIR QT_STYLE_OVERRIDE

# Japanese text is drawn as on a Japanese Windows. Wine lists the build
# machine's fonts through fontconfig, so Qt's fallback for Japanese finds IPA
# Gothic by itself; but Wine names its interface font "MS Shell Dlg", which
# no font is called, and Qt, matching by family, then falls to whatever font
# comes first (a mathematical serif here). So the prefix gets:
# - font replacements, Wine's way of listing a font under another family:
#   the names of a Japanese Windows' fonts for the IPA fonts (fixed-pitch
#   names for the fixed-pitch faces), so a program asking for ＭＳ Ｐゴシック
#   or Yu Gothic UI by name gets them;
# - the interface fonts (messages, menus, captions) in Yu Gothic UI at 9 pt,
#   as Japanese Windows 10 has them, and so Qt's default font.
readonly replacements=(
  "MS Gothic=IPAGothic" "ＭＳ ゴシック=IPAGothic"
  "MS PGothic=IPAPGothic" "ＭＳ Ｐゴシック=IPAPGothic" "MS UI Gothic=IPAPGothic"
  "Meiryo=IPAPGothic" "メイリオ=IPAPGothic" "Meiryo UI=IPAPGothic"
  "Yu Gothic=IPAPGothic" "游ゴシック=IPAPGothic" "Yu Gothic UI=IPAPGothic"
  "MS Mincho=IPAMincho" "ＭＳ 明朝=IPAMincho"
  "MS PMincho=IPAPMincho" "ＭＳ Ｐ明朝=IPAPMincho"
)
readonly interface_font="Yu Gothic UI"

# A LOGFONTW as the registry keeps it: 9 pt at 96 dpi (height -12), the given
# weight, DEFAULT_CHARSET, the face name in UTF-16 padded to 32 characters.
logfont_hex() {
  local weight=$1 face=$2
  {
    printf '\xf4\xff\xff\xff' # lfHeight -12
    printf '\x00%.0s' {1..12}    # width, escapement, orientation
    printf "\\x$(printf %02x $((weight & 255)))\\x$(printf %02x $((weight >> 8)))\\x00\\x00"
    printf '\x00\x00\x00\x01\x00\x00\x00\x00' # italic … charset 1, precisions, quality, pitch
    local name
    name=$(printf '%s' "$face" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -d ' \n')
    printf '%s' "$name" | sed 's/../\\x&/g' | xargs -0 printf
    printf '\x00%.0s' $(seq 1 $((64 - ${#name} / 2)))
  } | od -An -v -tx1 | tr -s ' \n' ',' | sed 's/^,//; s/,$//'
}

# Under Wine a file's access list is made from its POSIX mode bits, and an
# access list set by a program is not kept: what HitTally keeps its owner's
# alone (the key, the index) is so only when it is made so here. Set before
# the prefix is made and Wine's own processes start, which make folders of
# the user's for the programs too.
umask 077

# Bump when what a prefix is made with changes, so older prefixes are redone.
readonly prefix_version=2
make_prefix() {
  say "making the Wine prefix $prefix"
  local log="$prefix/.hittally-prefix.log"
  "$wine" wineboot --init >"$log" 2>&1 || { cat "$log" >&2; say "wineboot failed"; exit 1; }
  wineserver -w
  local reg r k
  reg=$(mktemp --suffix=.reg)
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for r in "${replacements[@]}"; do printf '"%s"="%s"\r\n' "${r%%=*}" "${r#*=}"; done
    printf '\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics]\r\n'
    for k in MessageFont MenuFont StatusFont IconFont SmCaptionFont; do
      printf '"%s"=hex:%s\r\n' "$k" "$(logfont_hex 400 "$interface_font")"
    done
    printf '"CaptionFont"=hex:%s\r\n\r\n' "$(logfont_hex 700 "$interface_font")"
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  "$wine" regedit /S "$(windows_path "$reg")" >>"$log" 2>&1 || { cat "$log" >&2; say "regedit failed"; exit 1; }
  wineserver -w
  rm -f "$reg"
  echo "$prefix_version" >"$prefix/.hittally-prefix"
}

if [ "$(cat "$prefix/.hittally-prefix" 2>/dev/null)" != "$prefix_version" ]; then
  # Tests may start several programs at once: one of them makes the prefix.
  exec 8>"$prefix/.lock"
  flock 8
  if [ "$(cat "$prefix/.hittally-prefix" 2>/dev/null)" != "$prefix_version" ]; then
    fc-list : family | grep -F IPAPGothic >/dev/null || { say "no IPA P Gothic font (fonts-ipafont-gothic)"; exit 1; }
    make_prefix
  fi
  exec 8>&-
fi

if [ "$print_env" -eq 1 ]; then
  for v in WINELOADER WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES WINEPATH QT_QPA_PLATFORM; do
    printf 'export %s=%q\n' "$v" "${!v}"
  done
  printf 'unset QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH QT_QPA_FONTDIR QT_STYLE_OVERRIDE\n'
  printf '# the 64-bit Wine loader: %s\n' "$wine"
  exit 0
fi

# Wine's own processes (services, devices) start with the first program of
# a session and inherit its standard output and error: a test run whose
# first program they came with would wait on them as long as they last.
# They start here instead, on nothing.
"$wine" wineboot </dev/null >/dev/null 2>&1 || true

# `wine64` inside COMMAND is the 64-bit loader (Debian keeps it out of PATH);
# `wine` stays Debian's wrapper, which picks the same loader. (A link named
# `wine` to the 64-bit loader cannot start Windows processes.)
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$wine" "$bin/wine64"
export PATH="$bin:$PATH"
if [ "$xvfb" -eq 1 ]; then
  xvfb-run -a -s '-screen 0 1024x768x24' "$@"
else
  "$@"
fi
