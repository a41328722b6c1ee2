#!/usr/bin/env bash
# Builds the Windows kit: the libraries HitTally links on Windows, cross-built
# here with Debian's MinGW-w64 (x86_64-w64-mingw32, POSIX threads) from
# Debian 12's own source packages, into one prefix kept outside the clone:
# zlib, ICU (with its data library), gumbo, curl with Schannel, and qtbase
# (Core, Gui, Widgets, Network, Test, the windows platform plugin and the
# windowsvista style). Prints the kit's path as the last line of stdout.
#
# How long a kit takes from nothing (sources fetched, every step built; the
# packages already installed), each step's times in the kit's .logs/times.txt:
#   all 15 cores (HITTALLY_KIT_JOBS unset): 5 min 24 s, of which qtbase 3 min
#     13 s; 35.5 min of CPU time in all (qtbase 27.5, ICU 6, curl 1.8)
#   two cores (taskset -c 0,1, HITTALLY_KIT_JOBS=2): 17 min 35 s, of which
#     qtbase 12 min 58 s (measured, with other builds on the other cores)
# It needs some 3 GB free while it builds; the whole kit is 164 MB.
# A whole kit is found again at once; only a changed script or toolchain file
# (whose hash is in the kit's name) or a new Debian upstream version asks for
# a new one.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/windows-kit.sh [--check] [--print-name | --print-path | --help]

Builds (once) the Windows kit that HitTally is cross-built against, and prints
its path as the last line.

  --print-name  print the kit's name (versions and this script's hash) and stop
  --print-path  print where the kit is, or would be built, and stop
  --check       also cross-build a small Qt Widgets program against the kit,
                twice (the kit's qt-cmake; plain cmake with the toolchain file),
                and run it under Wine in Xvfb, with a screenshot
  --help        this text

Where the kit is:
  HITTALLY_WINDOWS_KIT       exactly this folder, when set
  ../shared/NAME             beside the clone, read only, used when whole
  HITTALLY_WINDOWS_KIT_ROOT  otherwise the kit is NAME in this folder
                             (default: ~/.cache/hittally)
Other settings:
  HITTALLY_KIT_JOBS          parallel jobs (default: every core)
  HITTALLY_KIT_CHECK_DIR     where --check builds and leaves its screenshot
                             (default: a new folder under /tmp)

Run as root on Debian 12: missing packages are installed with apt-get.
Debian's source packages are fetched with a private apt list, leaving the
system's own lists as they are.
EOF
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
script="$here/$(basename "${BASH_SOURCE[0]}")"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"

# The upstream versions the kit is made of: Debian 12's. A Debian revision
# (a security fix) keeps the name; the exact versions are written in the kit.
readonly qt_version=6.4.2 icu_version=72.1 gumbo_version=0.10.1
readonly curl_version=7.88.1 zlib_version=1.2.13
readonly triplet=x86_64-w64-mingw32

# What the builds need from Debian, beyond what every machine has.
readonly kit_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64
  cmake ninja-build make pkg-config
  qt6-base-dev-tools qt6-base-dev
  dpkg-dev patch xz-utils bzip2 ca-certificates
  autoconf automake libtool
  g++ perl python3
)

check=0
print=""
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    --print-name) print=name ;;
    --print-path) print=path ;;
    --help | -h) usage; exit 0 ;;
    *) echo "windows-kit.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

# The name carries a hash of what this script and the toolchain file do:
# comment lines and blank lines are left out, so rewording a comment does not
# call for a new kit.
hash=$(cat "$script" "$toolchain" | grep -Ev '^[[:space:]]*(#( |$)|$)' | sha256sum | cut -c1-12)
name="hittally-winkit-qt$qt_version-icu$icu_version-gumbo$gumbo_version-curl$curl_version-zlib$zlib_version-$hash"
jobs=${HITTALLY_KIT_JOBS:-$(nproc)}
started=$(date +%s)

say() {
  local now
  now=$(($(date +%s) - started))
  printf '[windows-kit %02d:%02d] %s\n' $((now / 60)) $((now % 60)) "$*" >&2
}
die() {
  say "error: $*"
  exit 1
}
duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

is_whole() { [ -f "$1/.complete" ] && [ -d "$1/lib/cmake/Qt6" ]; }

# Where the kit is: exactly HITTALLY_WINDOWS_KIT when set; else a whole one
# beside the clone (shared/, read only); else the cache.
shared_kit="$(cd "$repo/.." && pwd)/shared/$name"
if [ -n "${HITTALLY_WINDOWS_KIT:-}" ]; then
  kit=$HITTALLY_WINDOWS_KIT
  case "$kit" in /*) ;; *) kit="$PWD/$kit" ;; esac
elif is_whole "$shared_kit"; then
  kit=$shared_kit
else
  kit="${HITTALLY_WINDOWS_KIT_ROOT:-$HOME/.cache/hittally}/$name"
fi

case "$print" in
  name) echo "$name"; exit 0 ;;
  path) echo "$kit"; exit 0 ;;
esac

# ---------------------------------------------------------------- the check
# A Qt Widgets window with Japanese text, built against the kit and, where Wine
# is there (or can be installed), run on the windows platform plugin. It
# writes what it found to a file and exits 1 when a part is missing.
write_check_sources() {
  mkdir -p "$1"
  cat >"$1/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.19)
project(hittally_winkit_hello LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
add_executable(hello WIN32 hello.cpp)
target_compile_definitions(hello PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
target_link_libraries(hello PRIVATE Qt6::Widgets)
EOF
  cat >"$1/hello.cpp" <<'EOF'
// Shows a label and a two-column grid in Japanese, then writes to the file
// named by its first argument whether the window is on the windows platform,
// the windowsvista style is there, and a font can draw every character shown;
// exits after the number of milliseconds in its second argument.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QRawFont>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {

bool drawable(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    for (const char32_t c : text.toUcs4()) {
        if (!metrics.inFontUcs4(c))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString resultPath = args.value(1, QStringLiteral("hello-check.txt"));
    const int holdMs = args.value(2, QStringLiteral("3000")).toInt();

    const QString labelText = QStringLiteral(u"検索件数");
    QWidget window;
    window.setWindowTitle(QStringLiteral(u"ヒットタリー"));
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(labelText, &window);
    layout->addWidget(label);
    auto *grid = new QTableWidget(2, 2, &window);
    grid->setHorizontalHeaderLabels({QStringLiteral(u"項目"), labelText});
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral(u"東京")));
    grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("00001234")));
    grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral(u"桜")));
    grid->setItem(1, 1, new QTableWidgetItem(QStringLiteral("00000056")));
    grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid);
    window.resize(420, 220);
    window.move(20, 20);
    window.show();

    int failures = 0;
    QTimer::singleShot(500, &app, [&] {
        QFile file(resultPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return app.exit(3);
        QTextStream out(&file);
        const auto report = [&](bool ok, const QString &what) {
            out << (ok ? "ok   " : "FAIL ") << what << '\n';
            failures += ok ? 0 : 1;
        };
        report(QGuiApplication::platformName() == QStringLiteral("windows"),
               QStringLiteral("platform plugin: ") + QGuiApplication::platformName());
        report(QStyleFactory::keys().contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive),
               QStringLiteral("styles: ") + QStyleFactory::keys().join(QStringLiteral(", ")));
        report(window.windowHandle() != nullptr && window.windowHandle()->isExposed(),
               QStringLiteral("window shown"));
        report(drawable(label->font(), labelText + QStringLiteral(u"項目東京桜")),
               QStringLiteral("Japanese drawable in ") + QFontInfo(label->font()).family() +
                   QStringLiteral(", Japanese from ") +
                   QRawFont::fromFont(label->font(), QFontDatabase::Japanese).familyName());
        out << "style in use: " << app.style()->name() << '\n';
        out << "default font: " << QFontInfo(QApplication::font()).family() << '\n';
        for (const QString &asked : {QStringLiteral(u"MS UI Gothic"), QStringLiteral(u"ＭＳ ゴシック")})
            out << "asked for " << asked << ": " << QFontInfo(QFont(asked)).family() << '\n';
        out.flush();
    });
    QTimer::singleShot(holdMs, &app, [&] { app.exit(failures == 0 ? 0 : 1); });
    return app.exec();
}
EOF
}

run_check() {
  local dir=${HITTALLY_KIT_CHECK_DIR:-}
  [ -n "$dir" ] || dir=$(mktemp -d /tmp/hittally-winkit-check.XXXXXX)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  say "check: building a Qt Widgets program against $kit in $dir"
  write_check_sources "$dir/src"
  # The kit's qt-cmake loads the kit's Qt toolchain, which loads the kit's
  # copy of cmake/mingw-w64-x86_64.cmake.
  "$kit/bin/qt-cmake" -S "$dir/src" -B "$dir/build-qt-cmake" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release >"$dir/configure-qt-cmake.log" 2>&1 ||
    { tail -30 "$dir/configure-qt-cmake.log" >&2; die "check: qt-cmake could not configure"; }
  cmake --build "$dir/build-qt-cmake" >"$dir/build-qt-cmake.log" 2>&1 ||
    { tail -30 "$dir/build-qt-cmake.log" >&2; die "check: the build with qt-cmake failed"; }
  # Plain cmake with the clone's toolchain file, as HitTally's own build does.
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHITTALLY_WINDOWS_KIT="$kit" \
    >"$dir/configure.log" 2>&1 ||
    { tail -30 "$dir/configure.log" >&2; die "check: cmake with the toolchain file could not configure"; }
  cmake --build "$dir/build" >"$dir/build.log" 2>&1 ||
    { tail -30 "$dir/build.log" >&2; die "check: the build with the toolchain file failed"; }
  local exe="$dir/build/hello.exe" header
  header=$($triplet-objdump -f "$exe" 2>&1) || true
  case "$header" in
    *'file format pei-x86-64'*) ;;
    *) die "check: $exe is not a 64-bit Windows program: $header" ;;
  esac
  say "check: built $exe"

  if ! command -v wine >/dev/null && [ "$(id -u)" -ne 0 ]; then
    say "check: Wine is not installed (and this is not root): not run"
    return 0
  fi
  say "check: running it under Wine in Xvfb"
  local shot=""
  command -v import >/dev/null && shot="$dir/hello.png"
  # The program holds its window for 8 s; the screenshot is taken once it
  # has written its findings, i.e. once the window has been shown.
  HITTALLY_CHECK_SHOT=$shot bash "$here/wine-prefix.sh" --kit "$kit" --xvfb -- \
    bash -c '
      rm -f "$1"
      wine64 "$2" "$(winepath -w "$1")" 8000 & pid=$!
      for _ in $(seq 1 600); do [ -s "$1" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
      sleep 1
      [ -z "$HITTALLY_CHECK_SHOT" ] || import -window root "$HITTALLY_CHECK_SHOT" || true
      wait $pid
    ' check "$dir/result.txt" "$exe" >"$dir/wine.log" 2>&1 && rc=0 || rc=$?
  [ -f "$dir/result.txt" ] || { tail -30 "$dir/wine.log" >&2; die "check: the program wrote nothing under Wine (exit $rc)"; }
  sed 's/^/  /' "$dir/result.txt" >&2
  [ -z "$shot" ] || say "check: screenshot $shot"
  [ "$rc" -eq 0 ] || die "check: the program found a part missing (exit $rc), see $dir"
  say "check: the program ran under Wine with every part there"
}

finish() {
  [ "$check" -eq 0 ] || run_check
  echo "$kit"
  exit 0
}

if is_whole "$kit"; then
  want=$(cat "$kit/.complete")
  [ "$want" = "$name" ] || say "note: $kit was made as $want, not $name; using it as it is"
  say "kit is whole: $kit"
  finish
fi

# ---------------------------------------------------------------- packages
missing=()
for p in "${kit_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || die "missing packages (run as root to install them): ${missing[*]}"
  say "installing: ${missing[*]}"
  apt-get update -qq >&2 || die "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
    die "could not install ${missing[*]}"
fi

# ---------------------------------------------------------------- the partial kit
parent=$(dirname "$kit")
mkdir -p "$parent" || die "cannot make $parent"
# One build of a kit at a time; a second run waits and then finds it whole.
exec 9>"$kit.lock" || die "cannot write in $parent"
if ! flock -n 9; then
  say "another run is building $kit: waiting for it"
  flock 9
fi
if is_whole "$kit"; then
  say "kit is whole: $kit"
  finish
fi
# Partial kits of runs that were killed outright are of no use to anyone.
for old in "$kit".partial-*; do
  [ -d "$old" ] || continue
  kill -0 "${old##*.partial-}" 2>/dev/null || rm -rf "$old"
done

partial="$kit.partial-$$"
work="$partial/.build"
logs="$partial/.logs"
step_pid=""
finished=0
cleanup() {
  local rc=$?
  if [ -n "$step_pid" ]; then
    kill -TERM -- "-$step_pid" 2>/dev/null || true
    wait "$step_pid" 2>/dev/null || true
  fi
  rm -f "${times_file:-}"
  if [ "$finished" -eq 0 ] && [ -d "$partial" ]; then
    rm -rf "$partial"
    say "removed the partial kit $partial"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'say "stopped by a signal"; exit 130' INT TERM HUP

rm -rf "$partial"
mkdir -p "$work" "$logs"
echo "$name" >"$partial/.partial"
cp "$script" "$toolchain" "$logs/"
say "building $name"
say "into $partial with $jobs jobs"

avail=$(df -Pk "$parent" | awk 'NR==2 {print $4}')
[ "$avail" -gt $((4 * 1024 * 1024)) ] ||
  say "warning: only $((avail / 1024)) MB free in $parent; a kit's build takes some 3 GB"

# Each step runs in a process group of its own (so a signal stops all of it),
# with its output in .logs/NN-name.log, and its wall and CPU time measured.
set -m
step_no=0
# The CPU time of every process this script has waited for, in $cpu (not a
# $(…): a subshell's own children would be counted instead).
times_file=$(mktemp)
cpu=0
cpu_now() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 {
         n = split($0, t, " "); s = 0
         for (i = 1; i <= n; i++) { split(t[i], p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] }
         printf "%d\n", s }' "$times_file")
}
step() {
  local what=$1
  shift
  step_no=$((step_no + 1))
  local log
  log="$logs/$(printf %02d "$step_no")-$what.log"
  local t0 c0
  t0=$(date +%s)
  cpu_now
  c0=$cpu
  say "$what: started (log: ${log#"$partial/"})"
  (
    set -E
    trap 'echo "windows-kit.sh: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
    "$@"
  ) >"$log" 2>&1 </dev/null &
  step_pid=$!
  local rc=0
  wait "$step_pid" || rc=$?
  step_pid=""
  cpu_now
  local wall=$(($(date +%s) - t0)) used=$((cpu - c0))
  printf '%-16s wall %6ds  cpu %7ds\n' "$what" "$wall" "$used" >>"$logs/times.txt"
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$log" | sed 's/^/  | /' >&2
    local kept="${TMPDIR:-/tmp}/$name-$what.log"
    cp "$log" "$kept" 2>/dev/null && say "$what: the whole log is kept as $kept"
    # Not every tool says so when a write fails for want of space.
    if grep -q -e 'No space left on device' -e "enough free space" "$log" ||
      [ "$(df -Pk "$parent" | awk 'NR==2 {print $4}')" -lt 102400 ]; then
      die "$what: the disk is full ($(df -Ph "$parent" | awk 'NR==2 {print $4}') left in $parent)"
    fi
    die "$what failed (exit $rc): $(grep -v -e '^[[:space:]]*$' -e '^windows-kit.sh: failed at line' "$log" | tail -n 1)"
  fi
  say "$what: done in $(duration "$wall") (cpu $(duration "$used"))"
}

# ---------------------------------------------------------------- sources
# The system's own apt entries for bookworm give the archive; only their
# deb-src counterpart is written, into a list of this build's own.
apt_source_lines() {
  {
    local f one_line=()
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      if [ -f "$f" ]; then one_line+=("$f"); fi
    done
    cat "${one_line[@]}" /dev/null | awk '
      /^[ \t]*deb(-src)?[ \t]/ {
        opts = ""; i = 2
        if ($2 ~ /^\[/) {
          while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ }
        }
        uri = $i; suite = $(i + 1)
        key = ""
        if (match(opts, /signed-by=[^] ]+/)) key = substr(opts, RSTART + 10, RLENGTH - 10)
        print uri, suite, key
      }'
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '
        function flush() {
          if (types ~ /(^| )deb( |$)|deb-src/ && enabled !~ /^[Nn][Oo]$/) {
            n = split(uris, u, " "); m = split(suites, s, " ")
            for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], (key ~ /^\// ? key : "")
          }
          types = uris = suites = key = enabled = ""
        }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { next }
        {
          field = tolower($1); sub(":$", "", field)
          value = $0; sub(/^[^:]*:[ \t]*/, "", value)
          if (field == "types") types = value
          else if (field == "uris") uris = value
          else if (field == "suites") suites = value
          else if (field == "signed-by") key = value
          else if (field == "enabled") enabled = value
        }
        END { flush() }' "$f"
    done
  } | awk '$2 ~ /^bookworm(-updates|-security)?$/ && !seen[$1 " " $2]++ {
      printf "deb-src %s%s %s main\n", ($3 != "" ? "[signed-by=" $3 "] " : ""), $1, $2 }'
}

upstream_of() { # a .dsc's Version without epoch, revision or repack suffix
  sed -n 's/^Version: //p' "$1" | head -n 1 | sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' -e 's/[+.~]dfsg.*$//'
}

fetch_sources() {
  mkdir -p "$work/apt/lists/partial" "$work/src"
  apt_source_lines >"$work/apt/sources.list"
  cat "$work/apt/sources.list"
  [ -s "$work/apt/sources.list" ] ||
    { echo "no bookworm entry in /etc/apt/sources.list or /etc/apt/sources.list.d/"; return 1; }
  local apt=(apt-get -o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)
  mkdir -p "$work/apt/cache/archives/partial"
  "${apt[@]}" update
  cd "$work/src"
  "${apt[@]}" source --download-only qt6-base icu gumbo-parser curl zlib ||
    { echo "apt-get could not fetch Debian's source packages"; return 1; }
  local pkg want dsc got
  for pkg in qt6-base:$qt_version icu:$icu_version gumbo-parser:$gumbo_version \
    curl:$curl_version zlib:$zlib_version; do
    want=${pkg#*:}
    dsc=$(ls "${pkg%%:*}"_*.dsc 2>/dev/null | head -n 1)
    [ -n "$dsc" ] || { echo "no source package ${pkg%%:*} was fetched"; return 1; }
    got=$(upstream_of "$dsc")
    [ "$got" = "$want" ] ||
      { echo "${pkg%%:*} is $got in Debian now, not $want: the kit's versions need updating"; return 1; }
    echo "${pkg%%:*} $(sed -n 's/^Version: //p' "$dsc" | head -n 1)" >>"$work/versions.txt"
  done
}

# Unpacks a source package and applies its Debian patches, less those named.
unpack() {
  local pkg=$1
  shift
  cd "$work/src"
  local dsc
  dsc=$(ls "$pkg"_*.dsc | head -n 1)
  rm -rf "$work/$pkg"
  dpkg-source --skip-patches -x "$dsc" "$work/$pkg"
  cd "$work/$pkg"
  [ -f debian/patches/series ] || return 0
  local p skip
  while read -r p _; do
    case "$p" in '' | '#'*) continue ;; esac
    for skip in "$@"; do
      if [ "$p" = "$skip" ]; then continue 2; fi
    done
    echo "applying $p"
    patch -p1 --batch --forward --quiet <"debian/patches/$p"
  done <debian/patches/series
}

# ---------------------------------------------------------------- builds
cross_env() {
  export CC=$triplet-gcc-posix CXX=$triplet-g++-posix
  # Source paths in the binaries (assertion messages) name the sources, not
  # the build folder, which is gone once the kit is whole.
  export CFLAGS="-O2 -ffile-prefix-map=$work/=" CXXFLAGS="-O2 -ffile-prefix-map=$work/="
  export AR=$triplet-ar RANLIB=$triplet-ranlib STRIP=$triplet-strip
  export RC=$triplet-windres WINDRES=$triplet-windres
  export PKG_CONFIG_LIBDIR="$partial/lib/pkgconfig" PKG_CONFIG_PATH=""
  unset HITTALLY_WINDOWS_KIT
}

# zlib's own Windows makefiles are not in Debian's source; the library is
# small enough to build here as its CMake build does on Windows: zlib1.dll
# exporting the ZEXTERN functions, with libz.dll.a to link it by.
build_zlib() {
  unpack zlib
  cross_env
  cd "$work/zlib"
  local objs=() f
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
    inffast inflate inftrees trees uncompr zutil; do
    $CC -O2 -DZLIB_DLL -c "$f.c" -o "$f.o"
    objs+=("$f.o")
  done
  mkdir -p "$partial/bin" "$partial/lib/pkgconfig" "$partial/include"
  $CC -shared -o "$partial/bin/zlib1.dll" "${objs[@]}" \
    -Wl,--out-implib,"$partial/lib/libz.dll.a"
  install -m 644 zlib.h zconf.h "$partial/include/"
  sed -e "s|@prefix@|$partial|" -e 's|@exec_prefix@|${prefix}|' \
    -e 's|@libdir@|${exec_prefix}/lib|' -e 's|@sharedlibdir@|${libdir}|' \
    -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|$zlib_version|" \
    zlib.pc.in >"$partial/lib/pkgconfig/zlib.pc"
}

build_icu_native() {
  unpack icu
  mkdir -p "$work/icu-native"
  cd "$work/icu-native"
  CC=gcc CXX=g++ "$work/icu/source/configure" --disable-tests --disable-samples \
    --disable-extras --disable-icuio --disable-layoutex
  make -j"$jobs"
}

build_icu() {
  cross_env
  mkdir -p "$work/icu-windows"
  cd "$work/icu-windows"
  "$work/icu/source/configure" --host=$triplet --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --with-cross-build="$work/icu-native" --prefix="$partial" \
    --enable-shared --disable-static --with-data-packaging=library \
    --disable-tests --disable-samples --disable-extras
  make -j"$jobs"
  make install
}

build_gumbo() {
  unpack gumbo-parser
  cross_env
  cd "$work/gumbo-parser"
  autoreconf -fi
  ./configure --host=$triplet --prefix="$partial" --enable-shared --disable-static
  make -j"$jobs"
  make install
}

# Debian builds curl three times, for OpenSSL, GnuTLS and NSS; the last two
# patches of its series turn the tree into the GnuTLS and NSS ones.
build_curl() {
  unpack curl 90_gnutls.patch 99_nss.patch
  cross_env
  cd "$work/curl"
  autoreconf -fi
  ./configure --host=$triplet --prefix="$partial" --enable-shared --disable-static \
    --with-schannel --without-openssl --with-zlib="$partial" --disable-pthreads \
    --without-brotli --without-zstd --without-libpsl --without-libidn2 \
    --without-libssh2 --without-nghttp2 --without-librtmp --with-winidn \
    --without-ca-bundle --without-ca-path \
    --disable-ldap --disable-ldaps --disable-manual
  make -j"$jobs"
  make install
}

build_qtbase() {
  unpack qt6-base
  cross_env
  # The kit keeps the toolchain file it was built with, so that the Qt
  # toolchain (and so qt-cmake) finds it wherever the kit is.
  install -D -m 644 "$toolchain" "$partial/share/hittally/mingw-w64-x86_64.cmake"
  cmake -S "$work/qt6-base" -B "$work/qtbase-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$partial/share/hittally/mingw-w64-x86_64.cmake" \
    -DHITTALLY_WINDOWS_KIT="$partial" \
    -DCMAKE_INSTALL_PREFIX="$partial" -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DINPUT_opengl=desktop -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_androiddeployqt=OFF -DFEATURE_icu=OFF -DFEATURE_system_zlib=ON
  cmake --build "$work/qtbase-build" --parallel "$jobs"
  cmake --install "$work/qtbase-build"
  local missing=0 f
  for f in bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Network.dll bin/Qt6Test.dll \
    plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
    plugins/tls/qschannelbackend.dll; do
    [ -f "$partial/$f" ] || { echo "missing after the install: $f"; missing=1; }
  done
  return $missing
}

# The kit is built in one folder and used from another (renamed at the end,
# or copied beside the clone): paths of the build folder become the final
# folder's, and the files that can find their own place do so.
settle() {
  local toolchain_use="$partial/lib/cmake/Qt6/qt.toolchain.cmake"
  sed -i 's|^set(__qt_initially_configured_toolchain_file ".*")$|set(__qt_initially_configured_toolchain_file "${CMAKE_CURRENT_LIST_DIR}/../../../share/hittally/mingw-w64-x86_64.cmake")|' \
    "$toolchain_use"
  grep -q 'CMAKE_CURRENT_LIST_DIR}/../../../share/hittally' "$toolchain_use"
  find "$partial/lib" -name '*.la' -delete
  local pc
  for pc in "$partial"/lib/pkgconfig/*.pc; do
    sed -i -e "s|^prefix[ ]*=[ ]*$partial\$|prefix=\${pcfiledir}/../..|" -e "/^prefix=/!s|$partial|\${prefix}|g" "$pc"
  done
  echo "sources and build trees: $(du -sh "$work" | cut -f1)"
  rm -rf "$work"
  grep -rlI --null -F "$partial" "$partial" | grep -zv '/\.logs/' | xargs -0 -r sed -i "s|$partial|$kit|g"
  echo "files naming the kit's folder:"
  grep -rlI -F "$kit" "$partial" | grep -v '/\.logs/' || true
  echo "binaries naming the build folder (none expected):"
  grep -rl -F "$partial" "$partial" | grep -v '/\.logs/' || true
  du -sh "$partial"
}

step sources fetch_sources
cp "$work/versions.txt" "$partial/versions.txt"
step zlib build_zlib
step icu-native build_icu_native
step icu build_icu
step gumbo build_gumbo
step curl build_curl
step qtbase build_qtbase
step settle settle

total=$(($(date +%s) - started))
printf '%-16s wall %6ds\n' total "$total" >>"$logs/times.txt"
# Written last: a kit with this file is whole.
echo "$name" >"$partial/.complete"
rm -f "$partial/.partial"
if [ -e "$kit" ]; then
  # Not whole (that was looked at above, under the lock): make room.
  rm -rf "$kit"
fi
mv -T "$partial" "$kit"
finished=1
say "kit built in $(duration "$total"): $kit"
finish
