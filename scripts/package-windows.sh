#!/usr/bin/env bash
# Builds HitTally for Windows and packs it as a zip that runs on a clean
# Windows, build-windows/HitTally-<version>-windows/ and the .zip of it, and
# as a per-user setup, build-windows/HitTally-<version>-setup.exe.
#
# A Windows program finds its DLLs beside itself, and Qt finds its plugins
# there too, so the folder holds HitTally.exe, hittally-sources.exe and the
# results service the window starts, hittally-results-service.exe, with
# every DLL they load (read from the import tables, recursively, from the
# Windows kit, the service's kit and MinGW-w64's runtime; the DLLs every
# Windows has are left out), the catalogue of public corpora, the Qt
# plugins they load
# at run time (the windows platform and the windowsvista style; no TLS or
# image-format plugin is loaded, see below), ICU with its data DLL, a qt.conf
# that keeps Qt to this folder, and the licences of what is bundled. Nothing
# in it may name a folder of the build machine.
#
# The setup (NSIS, res/windows/HitTally.nsi) installs the same files for the
# user alone, with no administrator: see that file.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/package-windows.sh [--no-build] [--help]

Builds the windows preset against the Windows kit and the service's kit
(scripts/windows-kit.sh and scripts/windows-service-kit.sh, which build a kit
once when it is not there) and makes
  build-windows/HitTally-<version>-windows/      the program's folder
  build-windows/HitTally-<version>-windows.zip   the same, zipped
  build-windows/HitTally-<version>-setup.exe     a per-user installer of it
Prints the zip's path, then the setup's, as the last two lines.

  --no-build  pack build-windows/HitTally.exe, hittally-sources.exe and
              hittally-results-service.exe as they are (the kits are still
              looked up, for the DLLs)
  --help      this text

As root, a missing `zip`, `makensis` (nsis) or `git`, or a package whose
copyright file is the licence of what is bundled, is installed with apt-get.
EOF
}

build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --help | -h) usage; exit 0 ;;
    *) echo "package-windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD
say() { echo "package-windows.sh: $*" >&2; }
die() { say "error: $*"; exit 1; }

readonly triplet=x86_64-w64-mingw32
readonly objdump=$triplet-objdump strip=$triplet-strip
readonly mingw_runtime=("/usr/lib/gcc/$triplet/12-posix" "/usr/$triplet/lib")

declare -A tools=([zip]=zip [makensis]=nsis [git]=git)
missing=()
for t in "${!tools[@]}"; do command -v "$t" >/dev/null || missing+=("${tools[$t]}"); done
# The packages whose copyright files are the licences of what is bundled
# (the same sources as the kits'), which a fresh machine may not have, each
# with the name its licence has in the package.
readonly licences=(
  libqt6core6:Qt libicu72:ICU libcurl4:curl zlib1g:zlib libgumbo1:gumbo
  gcc-mingw-w64-base:MinGW-w64-GCC-runtime mingw-w64-common:MinGW-w64-winpthreads
  libgroonga0:Groonga libmecab2:MeCab libarchive13:libarchive libbz2-1.0:bzip2 liblzma5:xz libzstd1:zstd
  libexpat1:expat libxapian30:Xapian libzim8:libzim libmsgpackc2:msgpack-c libcpp-httplib0.11:cpp-httplib
  nlohmann-json3-dev:nlohmann-json
)
for l in "${licences[@]}"; do
  [ -f "/usr/share/doc/${l%%:*}/copyright" ] || missing+=("${l%%:*}")
done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || die "missing packages (run as root to install them, or: apt-get install ${missing[*]})"
  say "installing: ${missing[*]}"
  apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
command -v "$objdump" >/dev/null || die "$objdump is missing (binutils-mingw-w64-x86-64)"

kit=$(bash scripts/windows-kit.sh | tail -n 1)
[ -f "$kit/.complete" ] || die "no whole Windows kit at '$kit' (scripts/windows-kit.sh)"
# The results service's libraries, built on top of the window's kit.
service_kit=$(bash scripts/windows-service-kit.sh | tail -n 1)
[ -f "$service_kit/versions.txt" ] || die "no service kit at '$service_kit' (scripts/windows-service-kit.sh)"

if [ "$build" -eq 1 ]; then
  # The kits are passed to the cache, not only the environment: a cache made
  # against other kits would otherwise keep them, and the DLLs packed below
  # would not be the ones the programs were linked with.
  cmake --preset windows -DHITTALLY_WINDOWS_KIT="$kit" -DHITTALLY_WINDOWS_SERVICE_KIT="$service_kit" >&2
  cmake --build --preset windows -j"${HITTALLY_JOBS:-8}" >&2
fi
# The window, the sources window and the results service the window starts.
readonly programs=(HitTally.exe hittally-sources.exe hittally-results-service.exe)
for p in "${programs[@]}"; do
  [ -f "build-windows/$p" ] || die "build-windows/$p is not built"
done
built_kit=$(sed -n 's/^HITTALLY_WINDOWS_KIT:PATH=//p' build-windows/CMakeCache.txt)
[ "$built_kit" = "$kit" ] || die "build-windows was configured against '$built_kit', not the kit '$kit'"
built_service_kit=$(sed -n 's/^HITTALLY_WINDOWS_SERVICE_KIT:PATH=//p' build-windows/CMakeCache.txt)
[ "$built_service_kit" = "$service_kit" ] ||
  die "build-windows was configured against the service kit '$built_service_kit', not '$service_kit'"

version=$(sed -n 's/^project(HitTally VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no version in CMakeLists.txt's project()"
name=HitTally-$version-windows
out=build-windows/$name
zipfile=build-windows/$name.zip
setup=build-windows/HitTally-$version-setup.exe
lists=build-windows/HitTally-$version-setup
rm -rf "$out" "$zipfile" "$setup" "$lists"
mkdir -p "$out"

# The plugins Qt loads by itself: the platform (without it nothing starts)
# and the style a Windows program of Qt's has. HitTally asks for nothing
# else: it reads its local service over plain HTTP and other pages through
# libcurl with Schannel (so no TLS plugin), and its bitmaps and icon are BMP
# and PNG, which Qt reads without a plugin (so no image-format plugin).
# scripts/check-windows.sh runs the package with QT_DEBUG_PLUGINS and fails
# when Qt loads a plugin from anywhere but here.
readonly plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)

# What every Windows has: the DLLs of the system and the API sets
# (api-ms-win-*, ext-ms-*) it resolves itself. A DLL that is neither here
# nor found in the kit or the MinGW runtime stops the packing.
readonly system_dlls=(
  advapi32 authz bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 d3d12 d3d9 dbghelp dnsapi dwmapi dwrite dxgi gdi32
  imm32 iphlpapi kernel32 mpr msvcrt ncrypt netapi32 normaliz ntdll ole32 oleaut32 opengl32 psapi rpcrt4 secur32
  setupapi shcore shell32 shlwapi user32 userenv uxtheme version winhttp winmm winspool.drv ws2_32
  wtsapi32
)
is_system() {
  local lower=${1,,}
  case "$lower" in api-ms-win-* | ext-ms-*) return 0 ;; esac
  [[ " ${system_dlls[*]} " == *" ${lower%.dll} "* ]]
}

# Where a DLL is found, by name as Windows compares them (without case).
find_dll() {
  local dir
  for dir in "$kit/bin" "$service_kit/bin" "${mingw_runtime[@]}"; do
    find "$dir" -maxdepth 1 -type f -iname "$1" -print -quit 2>/dev/null | grep . && return 0
  done
  return 1
}
imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'; }

queue=()
for p in "${programs[@]}"; do
  cp "build-windows/$p" "$out/$p"
  queue+=("$out/$p")
done
for p in "${plugins[@]}"; do
  [ -f "$kit/plugins/$p" ] || die "the kit has no plugin $p"
  mkdir -p "$out/$(dirname "$p")"
  cp "$kit/plugins/$p" "$out/$p"
  queue+=("$out/$p")
done
declare -A packed=() left_out=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    if [ -n "${packed[$key]:-}" ] || [ -n "${left_out[$key]:-}" ]; then continue; fi
    if found=$(find_dll "$dll"); then
      packed[$key]=$found
      cp "$found" "$out/$(basename "$found")"
      queue+=("$out/$(basename "$found")")
    elif is_system "$dll"; then
      left_out[$key]=1
    else
      die "$(basename "$file") loads $dll, which is neither in the kits, nor MinGW-w64's runtime, nor a DLL of Windows"
    fi
  done < <(imports "$file")
done
# ICU keeps its data (collation, normalisation, the code pages) in a DLL of
# its own that icuuc imports; without it every conversion fails at run time.
compgen -G "$out/icudt*.dll" >/dev/null || die "ICU's data DLL (icudt*.dll) is not in the package"
# The catalogue of public corpora, where the results service looks for it
# beside itself (share/hittally, as the build has it). Nothing else is read
# at run time: Groonga's tokenizer and normaliser the index uses are built
# into libgroonga (no plugin is registered), and MeCab is given the folder
# of its dictionary (UniDic, fetched from the catalogue into the corpora
# folder) and the null device for its settings, so no mecabrc is looked for.
mkdir -p "$out/share/hittally"
cp build-windows/share/hittally/catalogue.json "$out/share/hittally/catalogue.json"

# Qt looks for its plugins beside the program by itself, but also in the
# prefix it works out from Qt6Core.dll's place (the folder above, its
# plugins/): qt.conf makes this folder the prefix, so a folder named plugins
# next to where the zip was unpacked is never read.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\n' >"$out/qt.conf"

# Symbols and the debug sections the compilers leave (MinGW's start-up code,
# Qt's) are of no use to a user, and the latter name the build machine's
# include folders. What Windows reads (exports, imports, resources, Qt's
# .qtversion section) stays.
while IFS= read -r -d '' f; do
  chmod u+w "$f"
  "$strip" --strip-all "$f"
done < <(find "$out" -type f \( -iname '*.dll' -o -iname '*.exe' \) -print0)

# The licences of what is bundled, as Debian gives them for the same sources.
mkdir -p "$out/licenses"
for l in "${licences[@]}"; do
  src=/usr/share/doc/${l%%:*}/copyright
  [ -f "$src" ] || die "no licence text at $src"
  cp "$src" "$out/licenses/${l#*:}.txt"
done

# Nothing in the package may name a folder of this machine: the kit's path,
# the clone's, a home folder.
leaks=$(find "$out" -type f \( -iname '*.dll' -o -iname '*.exe' -o -name qt.conf \) -print0 |
  xargs -0 grep -a -l -F -e "$kit" -e "$service_kit" -e "$repo" -e /root/ -e /home/ -e /work/ -e /tmp/ || true)
[ -z "$leaks" ] || die "paths of the build machine inside: $(echo "$leaks" | tr '\n' ' ')"

# The same bytes from the same build: every file dated by the last commit.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)
find "$out" -exec touch -h -d "@$epoch" {} +
(cd build-windows && find "$name" -print | LC_ALL=C sort | zip -q -X -9 -@ "$name.zip")



# ---------------------------------------------------------------- the setup
# The setup installs the package's files one by one and its uninstaller
# removes those same files, so that a folder the user chose, or put files
# in, is never removed whole. The names are written into NSIS strings as
# they are: a name with anything but letters, digits, '.', '_', '+', '-', '/'
# would need quoting there, and none of the package's has any.
mkdir -p "$lists"
while IFS= read -r f; do
  [[ "$f" =~ ^[A-Za-z0-9._+/-]+$ ]] || die "a name the setup cannot carry: $f"
done < <(cd "$out" && find . -mindepth 1 -printf '%P\n')
{
  echo "; The package's files, made by scripts/package-windows.sh."
  while IFS= read -r d; do
    # shellcheck disable=SC2016 # $INSTDIR is NSIS's
    if [ "$d" = . ]; then echo 'SetOutPath "$INSTDIR"'; else echo "SetOutPath \"\$INSTDIR\\${d//\//\\}\""; fi
    find "$out/$d" -mindepth 1 -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort |
      while IFS= read -r f; do echo "File \"$repo/$out/${d#.}/$f\"" | sed 's|//*|/|g'; done
  done < <(cd "$out" && { echo .; find . -mindepth 1 -type d -printf '%P\n'; } | LC_ALL=C sort)
} >"$lists/install-files.nsh"
{
  echo "; The package's files, made by scripts/package-windows.sh."
  (cd "$out" && find . -type f -printf '%P\n' | LC_ALL=C sort) |
    while IFS= read -r f; do echo "Delete \"\$INSTDIR\\${f//\//\\}\""; done
  # The deepest folders first, each removed only when empty.
  (cd "$out" && find . -mindepth 1 -depth -type d -printf '%P\n') |
    while IFS= read -r d; do echo "RMDir \"\$INSTDIR\\${d//\//\\}\""; done
} >"$lists/uninstall-files.nsh"
python3 res/windows/make-icon.py res/hittally.png "$lists/hittally.ico"
installed_kb=$(du -sk --apparent-size "$out" | cut -f1)

# Warnings are errors: a string NSIS cannot show in the installer's code
# page, a page or function left unused, a file not found all stop the build.
makensis -V2 -WX -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DPACKAGE="$repo/$out" -DLISTS="$repo/$lists" -DICON="$repo/$lists/hittally.ico" \
  -DINSTALLED_KB="$installed_kb" -DOUTFILE="$repo/$setup" res/windows/HitTally.nsi >&2 ||
  die "makensis failed on res/windows/HitTally.nsi"
[ -f "$setup" ] || die "makensis made no $setup"

say "packed $(find "$out" -type f | wc -l) files:"
(cd "$out" && find . -type f -printf '%P\t%s\n' | LC_ALL=C sort) | awk -F'\t' '{ printf "  %-40s %10d\n", $1, $2 }' >&2
say "left out as Windows' own: $(printf '%s\n' "${!left_out[@]}" | LC_ALL=C sort | tr '\n' ' ')"
say "$zipfile: $(du -h "$zipfile" | cut -f1) ($(stat -c %s "$zipfile") bytes)"
say "$setup: $(du -h "$setup" | cut -f1) ($(stat -c %s "$setup") bytes), installs $installed_kb KB"
echo "$zipfile"
echo "$setup"
