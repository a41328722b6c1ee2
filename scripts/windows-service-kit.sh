#!/usr/bin/env bash
# Builds the service's Windows kit: the libraries the results service links
# on Windows, cross-built here with Debian's MinGW-w64 (x86_64-w64-mingw32,
# POSIX threads) from Debian 12's own source packages, on top of the window's
# kit (scripts/windows-kit.sh: Qt, ICU, zlib, curl), into a prefix of their
# own beside it: expat, bzip2, liblzma, zstd, libarchive, MeCab (the library),
# msgpack-c, Groonga (the library alone: no server, no plugins), xapian-core
# and libzim,
# and the headers of cpp-httplib and nlohmann-json with their CMake and
# pkg-config files. Prints the kit's path as the last line of stdout.
#
# A script of its own, so that changing it never renames or rebuilds the
# window's kit. The name holds the window kit's hash, the versions and this
# script's hash: a new window kit asks for a new service kit too.
#
# From nothing (sources fetched; the window kit whole), on 8 jobs: 4 min 1 s
# (measured), of which Groonga 1 min 54 s and libarchive 50 s; 10.5 min of
# CPU time in all. It needs some 1 GB free while it builds; the whole kit is
# 37 MB. Each step's times are in the kit's .logs/times.txt.
#
# How the libraries take paths on Windows (what --check shows):
#   Groonga   ANSI: CreateFileA, _sopen_s, _unlink, stat on the bytes given;
#             UTF-8 works only in a process whose ANSI code page is UTF-8
#             (the activeCodePage manifest setting, which --check uses)
#   MeCab     UTF-8, turned into UTF-16 for CreateFileW and the wide streams
#   libarchive archive_read_open_filename: ANSI (open); the _w form: wide
#             (_wopen); zip names made on Linux need hdrcharset=UTF-8
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/windows-service-kit.sh [--check] [--print-name | --print-path | --help]

Builds (once) the Windows kit of the results service's libraries, on top of
the window's kit (scripts/windows-kit.sh, found or built first), and prints
its path as the last line.

  --print-name  print the kit's name (the window kit's hash, versions and
                this script's hash) and stop
  --print-path  print where the kit is, or would be built, and stop
  --check       also look at each DLL's imports (objdump -p), and
                cross-build a small program against the libraries and run
                it under Wine: Groonga databases at paths with Japanese in
                them, MeCab without a dictionary, libarchive reading a zip and
                the compressed files the corpus reads
  --help        this text

Where the kit is:
  HITTALLY_WINDOWS_SERVICE_KIT  exactly this folder, when set
  HITTALLY_WINDOWS_KIT_ROOT     otherwise the kit is NAME in this folder
                                (default: ~/.cache/hittally)
  HITTALLY_WINDOWS_KIT          the window's kit, as scripts/windows-kit.sh
                                takes it
Other settings:
  HITTALLY_KIT_JOBS             parallel jobs (default: 8)
  HITTALLY_KIT_CHECK_DIR        where --check builds (default: a new folder
                                under /tmp)

Building against both kits:
  cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DHITTALLY_WINDOWS_KIT=WINDOW_KIT -DCMAKE_PREFIX_PATH=SERVICE_KIT \
        -DCMAKE_FIND_ROOT_PATH=SERVICE_KIT …
  (pkg_check_modules looks in CMAKE_PREFIX_PATH's lib/pkgconfig too)

Run as root on Debian 12: missing packages are installed with apt-get.
Debian's source packages are fetched with a private apt list, leaving the
system's own lists as they are.
EOF
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
script="$here/$(basename "${BASH_SOURCE[0]}")"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"

# Debian 12's upstream versions. A Debian revision keeps the name; the exact
# versions are written in the kit's versions.txt.
readonly groonga_version=13.0.0 mecab_version=0.996 libarchive_version=3.6.2
readonly expat_version=2.5.0 bzip2_version=1.0.8 xz_version=5.4.1 zstd_version=1.5.4
readonly zim_version=8.1.1 xapian_version=1.4.22 httplib_version=0.11.4 json_version=3.11.2
readonly msgpack_version=4.0.0
readonly triplet=x86_64-w64-mingw32
# Source package and upstream version, as apt-get source finds them.
readonly sources=(
  groonga:$groonga_version mecab:$mecab_version libarchive:$libarchive_version
  expat:$expat_version bzip2:$bzip2_version xz-utils:$xz_version libzstd:$zstd_version
  zimlib:$zim_version xapian-core:$xapian_version cpp-httplib:$httplib_version
  nlohmann-json3:$json_version msgpack-c:$msgpack_version
)

readonly kit_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  cmake ninja-build make pkg-config meson
  dpkg-dev patch autoconf automake libtool
  zip gzip bzip2 xz-utils zstd
)

check=0
print=""
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    --print-name) print=name ;;
    --print-path) print=path ;;
    --help | -h) usage; exit 0 ;;
    *) echo "windows-service-kit.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

started=$(date +%s)
say() {
  local now
  now=$(($(date +%s) - started))
  printf '[windows-service-kit %02d:%02d] %s\n' $((now / 60)) $((now % 60)) "$*" >&2
}
die() {
  say "error: $*"
  exit 1
}
duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# The window's kit: its name for the service kit's name; its path, built when
# missing, for everything else.
winkit_name=$(bash "$here/windows-kit.sh" --print-name)
# Comment lines and blank lines are left out of the hash, so rewording a
# comment does not call for a new kit.
hash=$({ grep -Ev '^[[:space:]]*(#( |$)|$)' "$script"; echo "$winkit_name"; } | sha256sum | cut -c1-12)
name="hittally-winkit-service-${winkit_name##*-}-groonga$groonga_version-mecab$mecab_version"
name+="-libarchive$libarchive_version-expat$expat_version-bzip2-$bzip2_version-xz$xz_version"
name+="-zstd$zstd_version-zim$zim_version-xapian$xapian_version-httplib$httplib_version"
name+="-json$json_version-$hash"
jobs=${HITTALLY_KIT_JOBS:-8}

if [ -n "${HITTALLY_WINDOWS_SERVICE_KIT:-}" ]; then
  kit=$HITTALLY_WINDOWS_SERVICE_KIT
  case "$kit" in /*) ;; *) kit="$PWD/$kit" ;; esac
else
  kit="${HITTALLY_WINDOWS_KIT_ROOT:-$HOME/.cache/hittally}/$name"
fi

case "$print" in
  name) echo "$name"; exit 0 ;;
  path) echo "$kit"; exit 0 ;;
esac

is_whole() { [ -f "$1/.complete" ] && [ -f "$1/lib/pkgconfig/groonga.pc" ]; }

say "finding the window's kit"
winkit=$(bash "$here/windows-kit.sh" | tail -n 1)
[ -f "$winkit/.complete" ] || die "scripts/windows-kit.sh gave no whole kit ($winkit)"
say "window's kit: $winkit"

# Sources of the check program: the libraries found as the service's build
# finds them, used through their C and C++ interfaces.
write_check_sources() {
  mkdir -p "$1"
  cat >"$1/CMakeLists.txt" <<'CHECK_EOF'
cmake_minimum_required(VERSION 3.19)
project(hittally_service_kit_check LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
# Found the way the service's own build finds them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GROONGA REQUIRED IMPORTED_TARGET groonga)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(nlohmann_json 3 REQUIRED)
find_package(BZip2 REQUIRED)
find_package(ZLIB REQUIRED)
find_path(MECAB_INCLUDE_DIR mecab.h REQUIRED)
find_library(MECAB_LIBRARY mecab REQUIRED)
set(libs PkgConfig::GROONGA PkgConfig::LIBARCHIVE PkgConfig::EXPAT PkgConfig::HTTPLIB
    nlohmann_json::nlohmann_json BZip2::BZip2 ZLIB::ZLIB ${MECAB_LIBRARY})
if(HITTALLY_CHECK_ZIM)
  pkg_check_modules(LIBZIM REQUIRED IMPORTED_TARGET libzim)
  list(APPEND libs PkgConfig::LIBZIM)
endif()
# The same program twice: as the service would ship, with a manifest that
# makes UTF-8 the process's ANSI code page, and without it.
foreach(exe service-libs-check service-libs-check-ansi)
  add_executable(${exe} check.cpp)
  target_include_directories(${exe} PRIVATE ${MECAB_INCLUDE_DIR})
  target_compile_definitions(${exe} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN
                             $<$<BOOL:${HITTALLY_CHECK_ZIM}>:CHECK_ZIM>)
  target_link_options(${exe} PRIVATE -municode)
  target_link_libraries(${exe} PRIVATE ${libs})
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/utf8.rc "1 24 \"${CMAKE_CURRENT_SOURCE_DIR}/utf8.manifest\"\n")
target_sources(service-libs-check PRIVATE ${CMAKE_BINARY_DIR}/utf8.rc)
CHECK_EOF
  cat >"$1/utf8.manifest" <<'CHECK_EOF'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly manifestVersion="1.0" xmlns="urn:schemas-microsoft-com:asm.v1">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
CHECK_EOF
  cat >"$1/check.cpp" <<'CHECK_EOF'
// Uses the results service's libraries as built for Windows, and writes what
// it found, a line each ("ok", "FAIL" or "note"), to the file named by its
// first argument. The second argument is a folder (with Japanese in its name)
// holding sample.zip, whose one entry 文書/桜.txt holds sample.txt, and
// sample.txt compressed as .gz, .bz2, .xz and .zst; the third a folder, not
// there yet, for Groonga's databases. Exits 1 when a part fails.
#include <windows.h>

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <expat.h>
#include <groonga.h>
#include <httplib.h>
#include <lzma.h>
#include <mecab.h>
#include <nlohmann/json.hpp>
#include <zlib.h>
#include <zstd.h>
#ifdef CHECK_ZIM
#include <zim/version.h>
#endif

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::wofstream *out = nullptr;
int failures = 0;

void report(bool ok, const std::wstring &what)
{
    *out << (ok ? L"ok   " : L"FAIL ") << what << L'\n';
    failures += ok ? 0 : 1;
}
void note(const std::wstring &what) { *out << L"note " << what << L'\n'; }

std::string narrow(const std::wstring &wide, UINT codePage, bool *lossy = nullptr)
{
    BOOL usedDefault = FALSE;
    const bool exact = codePage != CP_UTF8;
    const int n = WideCharToMultiByte(codePage, exact ? WC_NO_BEST_FIT_CHARS : 0, wide.c_str(), -1, nullptr, 0,
                                      nullptr, exact ? &usedDefault : nullptr);
    std::string bytes(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(codePage, exact ? WC_NO_BEST_FIT_CHARS : 0, wide.c_str(), -1, bytes.data(), n, nullptr,
                        exact ? &usedDefault : nullptr);
    if (lossy)
        *lossy = usedDefault != FALSE;
    return bytes;
}

std::wstring widen(const char *bytes, UINT codePage = CP_UTF8)
{
    if (!bytes)
        return L"(null)";
    const int n = MultiByteToWideChar(codePage, 0, bytes, -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    MultiByteToWideChar(codePage, 0, bytes, -1, wide.data(), n);
    return wide;
}

bool exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// One way of naming the database file to Groonga: the bytes it is given,
// and whether the file then exists under its real (UTF-16) name.
bool groongaRoute(grn_ctx *ctx, const std::wstring &path, const std::string &bytes, const std::wstring &route)
{
    grn_obj *db = grn_db_create(ctx, bytes.c_str(), nullptr);
    const bool made = db != nullptr;
    const bool named = exists(path);
    std::wstring what = route + L": grn_db_create " + (made ? L"made a database" : L"failed (" + widen(ctx->errbuf) + L")") +
                        (named ? L", found under its Japanese name" : L", nothing under its Japanese name");
    bool reopened = false;
    if (made) {
        const std::string command = "table_create Terms TABLE_PAT_KEY ShortText --normalizer NormalizerNFKC150";
        grn_ctx_send(ctx, command.c_str(), static_cast<unsigned int>(command.size()), 0);
        char *answer = nullptr;
        unsigned int length = 0;
        int flags = 0;
        grn_ctx_recv(ctx, &answer, &length, &flags);
        const bool tabled = ctx->rc == GRN_SUCCESS;
        if (!tabled)
            what += L", table_create failed (" + widen(ctx->errbuf) + L")";
        grn_obj_close(ctx, db);
        grn_obj *again = grn_db_open(ctx, bytes.c_str());
        reopened = again != nullptr && tabled && grn_ctx_get(ctx, "Terms", 5) != nullptr;
        if (again)
            grn_obj_close(ctx, again);
        what += reopened ? L", opened again with its table" : L", not opened again with its table";
    }
    note(what);
    return made && named && reopened;
}

void checkGroonga(const std::wstring &folder)
{
    report(grn_init() == GRN_SUCCESS, L"grn_init, Groonga " + widen(grn_get_version()));
    grn_ctx ctx;
    report(grn_ctx_init(&ctx, 0) == GRN_SUCCESS, L"grn_ctx_init");

    report(CreateDirectoryW(folder.c_str(), nullptr) != 0, L"a folder with Japanese in its name: " + folder);

    const UINT acp = GetACP();
    note(L"the process's ANSI code page: " + std::to_wstring(acp));
    const std::wstring utf8Path = folder + L"\\桜-utf8.db";
    const bool utf8Exact = groongaRoute(&ctx, utf8Path, narrow(utf8Path, CP_UTF8), L"path as UTF-8");
    // Groonga hands its paths to CreateFileA and _sopen_s: UTF-8 reaches the
    // file system as such only when UTF-8 is the process's code page.
    report(utf8Exact == (acp == CP_UTF8), std::wstring(L"a UTF-8 path is taken as one ") +
                                            (acp == CP_UTF8 ? L"(code page 65001)" : L"only under code page 65001: not here"));
    if (acp != CP_UTF8) {
        const std::wstring ansiPath = folder + L"\\桜-ansi.db";
        bool lossy = false;
        const std::string bytes = narrow(ansiPath, acp, &lossy);
        if (lossy)
            note(L"code page " + std::to_wstring(acp) + L" cannot hold the path: Groonga cannot be given it here");
        else
            report(groongaRoute(&ctx, ansiPath, bytes, L"path in code page " + std::to_wstring(acp)),
                   L"a path in the ANSI code page is taken as one");
    }
    grn_ctx_fin(&ctx);
    grn_fin();
}

void checkMecab(const std::wstring &data)
{
    // No dictionary there: the model is refused, with a reason, and the
    // program goes on.
    const std::string arguments = "-r NUL -d \"" + narrow(data + L"\\辞書なし", CP_UTF8) + "\"";
    mecab_model_t *model = mecab_model_new2(arguments.c_str());
    report(model == nullptr, L"mecab_model_new2 without a dictionary refuses: " + widen(mecab_strerror(nullptr)));
    if (model)
        mecab_model_destroy(model);
    report(std::string(mecab_version()) == "0.996", L"MeCab " + widen(mecab_version()));
}

std::string readAll(struct archive *reader)
{
    std::string text;
    char buffer[4096];
    la_ssize_t n;
    while ((n = archive_read_data(reader, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

void checkArchive(const std::wstring &data)
{
    std::ifstream plain((data + L"\\sample.txt").c_str(), std::ios::binary);
    std::stringstream expected;
    expected << plain.rdbuf();
    report(!expected.str().empty(), L"sample.txt read with a wide path");

    for (const bool wide : {true, false}) {
        struct archive *reader = archive_read_new();
        archive_read_support_format_zip(reader);
        // Zip files made on Linux name their entries in UTF-8 without
        // saying so; libarchive would read the names in the C locale.
        archive_read_set_format_option(reader, "zip", "hdrcharset", "UTF-8");
        const std::wstring zip = data + L"\\sample.zip";
        const int rc = wide ? archive_read_open_filename_w(reader, zip.c_str(), 10240)
                            : archive_read_open_filename(reader, narrow(zip, CP_UTF8).c_str(), 10240);
        struct archive_entry *entry = nullptr;
        std::wstring name;
        std::string text;
        if (rc == ARCHIVE_OK && archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            name = archive_entry_pathname_w(entry) ? archive_entry_pathname_w(entry) : L"(no name)";
            text = readAll(reader);
        }
        const std::wstring how = wide ? L"archive_read_open_filename_w" : L"archive_read_open_filename (UTF-8 bytes)";
        if (!wide && GetACP() != CP_UTF8)
            note(how + L" under code page " + std::to_wstring(GetACP()) + L": " +
                 (rc == ARCHIVE_OK ? L"opened" : L"not opened (" + widen(archive_error_string(reader), GetACP()) + L")"));
        else
            report(rc == ARCHIVE_OK && name == L"文書/桜.txt" && text == expected.str(),
                   how + L": zip entry " + name + L", " + std::to_wstring(text.size()) + L" bytes");
        archive_read_free(reader);
    }

    for (const wchar_t *suffix : {L".gz", L".bz2", L".xz", L".zst"}) {
        struct archive *reader = archive_read_new();
        archive_read_support_filter_gzip(reader);
        archive_read_support_filter_bzip2(reader);
        archive_read_support_filter_xz(reader);
        archive_read_support_filter_zstd(reader);
        archive_read_support_format_raw(reader);
        const std::wstring file = data + L"\\sample.txt" + suffix;
        struct archive_entry *entry = nullptr;
        std::string text;
        std::wstring filter;
        if (archive_read_open_filename_w(reader, file.c_str(), 10240) == ARCHIVE_OK &&
            archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            text = readAll(reader);
            filter = widen(archive_filter_name(reader, 0));
        }
        report(!text.empty() && text == expected.str(), std::wstring(L"sample.txt") + suffix + L" through the " + filter + L" filter");
        archive_read_free(reader);
    }
    report(std::string(archive_version_details()).find("zstd") != std::string::npos,
           L"libarchive: " + widen(archive_version_details()));
}

void checkTheRest()
{
    report(std::string(BZ2_bzlibVersion()).rfind("1.0.8", 0) == 0, L"bzip2 " + widen(BZ2_bzlibVersion()));
    report(std::string(lzma_version_string()) == "5.4.1", L"liblzma " + widen(lzma_version_string()));
    report(ZSTD_versionNumber() == 10504, L"zstd " + widen(ZSTD_versionString()));
    report(std::string(zlibVersion()) == "1.2.13", L"zlib " + widen(zlibVersion()));
    XML_Parser parser = XML_ParserCreate("UTF-8");
    const char xml[] = "<doc>桜</doc>";
    report(parser && XML_Parse(parser, xml, sizeof xml - 1, 1) == XML_STATUS_OK,
           L"expat " + widen(XML_ExpatVersion()) + L" parses a document");
    if (parser)
        XML_ParserFree(parser);
    const auto json = nlohmann::json::parse(R"({"語": 3})");
    report(json.value("語", 0) == 3, L"nlohmann::json reads a document");
    httplib::Server server;
    report(server.is_valid(), L"cpp-httplib " CPPHTTPLIB_VERSION " makes a server");
#ifdef CHECK_ZIM
    std::ostringstream versions;
    zim::printVersions(versions);
    report(versions.str().find("libzim") != std::string::npos, L"libzim: " + widen(versions.str().c_str()));
#endif
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    std::wofstream file(argc > 1 ? argv[1] : L"service-libs-check.txt", std::ios::binary);
    // The findings are written as UTF-8, whatever the code page.
    file.imbue(std::locale(file.getloc(), new std::codecvt_utf8<wchar_t>));
    out = &file;
    const std::wstring data = argc > 2 ? argv[2] : L".";
    checkGroonga(argc > 3 ? argv[3] : L"ヒットタリー索引");
    checkMecab(data);
    checkArchive(data);
    checkTheRest();
    file.flush();
    return failures == 0 ? 0 : 1;
}
CHECK_EOF
}

# ---------------------------------------------------------------- the check
# Every DLL of the kit imports only DLLs of the two kits, MinGW-w64's runtime
# and Windows' own (those a fresh Wine prefix has in its system32).
check_imports() {
  local system32=$1 bad=0 dll dep
  local runtime=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  for dll in "$kit"/bin/*.dll; do
    while read -r dep; do
      if [ -e "$kit/bin/$dep" ] || [ -e "$winkit/bin/$dep" ]; then continue; fi
      case " ${runtime[*]} " in *" $dep "*) continue ;; esac
      if [ -n "$(find "$system32" -maxdepth 1 -iname "$dep" -print -quit)" ]; then continue; fi
      say "check: $(basename "$dll") imports $dep, found in neither kit, the MinGW runtime nor Windows"
      bad=1
    done < <($triplet-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
  [ "$bad" -eq 0 ] || die "check: a DLL imports what is not there"
  say "check: the imports of $(ls "$kit"/bin/*.dll | wc -l) DLLs resolve within the kits, the MinGW runtime and Windows"
}

run_check() {
  local dir=${HITTALLY_KIT_CHECK_DIR:-}
  [ -n "$dir" ] || dir=$(mktemp -d /tmp/hittally-service-kit-check.XXXXXX)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  say "check: building a program against $kit in $dir"
  write_check_sources "$dir/src"
  local zim=OFF
  [ ! -f "$kit/lib/pkgconfig/libzim.pc" ] || zim=ON
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHITTALLY_WINDOWS_KIT="$winkit" \
    -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_FIND_ROOT_PATH="$kit" -DHITTALLY_CHECK_ZIM=$zim \
    >"$dir/configure.log" 2>&1 ||
    { tail -30 "$dir/configure.log" >&2; die "check: cmake could not configure"; }
  cmake --build "$dir/build" >"$dir/build.log" 2>&1 ||
    { tail -30 "$dir/build.log" >&2; die "check: the build failed"; }

  # What the program reads: a zip as Info-ZIP makes it here, and the text
  # compressed by each compressor the corpus reads, in a folder whose name
  # is Japanese.
  local data="$dir/検査データ"
  rm -rf "$data" "$dir"/索引-*
  mkdir -p "$data/文書"
  printf '桜の花が咲いた。\nヒットタリーの検査です。\n' >"$data/sample.txt"
  cp "$data/sample.txt" "$data/文書/桜.txt"
  (cd "$data" && zip -q sample.zip 文書/桜.txt && rm -r 文書 &&
    gzip -k sample.txt && bzip2 -k sample.txt && xz -k sample.txt && zstd -q -k sample.txt) ||
    die "check: could not make the sample files"

  eval "$(bash "$here/wine-prefix.sh" --kit "$winkit" --print-env)"
  check_imports "$WINEPREFIX/drive_c/windows/system32"
  say "check: running it under Wine"
  # The prefix's PATH holds the window kit's DLLs; the service kit's go
  # beside the programs, as they will in the service's own folder.
  cp "$kit"/bin/*.dll "$dir/build/"
  bash "$here/wine-prefix.sh" --kit "$winkit" -- bash -c '
    cd "$1"
    data=$(winepath -w "$1/検査データ")
    wine64 build/service-libs-check.exe "$(winepath -w "$1/result.txt")" "$data" "$(winepath -w "$1/索引-utf8")"
    echo "utf8 $?" >"$1/codes.txt"
    wine64 build/service-libs-check-ansi.exe "$(winepath -w "$1/result-ansi.txt")" "$data" "$(winepath -w "$1/索引-ansi")"
    echo "ansi $?" >>"$1/codes.txt"
  ' check "$dir" >"$dir/wine.log" 2>&1 || true
  local f
  for f in result.txt result-ansi.txt; do
    [ -s "$dir/$f" ] || { tail -30 "$dir/wine.log" >&2; die "check: the program wrote no $f under Wine"; }
  done
  say "check: with UTF-8 as the process's code page (the manifest):"
  sed 's/^/  /' "$dir/result.txt" >&2
  say "check: with Wine's default code page:"
  grep -v '^ok' "$dir/result-ansi.txt" | sed 's/^/  /' >&2
  grep -qx 'utf8 0' "$dir/codes.txt" && grep -qx 'ansi 0' "$dir/codes.txt" ||
    die "check: a part failed ($(tr '\n' ' ' <"$dir/codes.txt")), see $dir"
  ls "$dir/索引-utf8/桜-utf8.db" >/dev/null || die "check: no 桜-utf8.db seen from Linux"
  say "check: every part works under Wine ($dir)"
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
cp "$script" "$logs/"
echo "$winkit" >"$logs/window-kit.txt"
say "building $name"
say "into $partial with $jobs jobs"

# Each step runs in a process group of its own (so a signal stops all of it),
# with its output in .logs/NN-name.log, and its wall and CPU time measured.
set -m
step_no=0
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
    trap 'echo "windows-service-kit.sh: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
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
    if grep -q -e 'No space left on device' "$log" ||
      [ "$(df -Pk "$parent" | awk 'NR==2 {print $4}')" -lt 102400 ]; then
      die "$what: the disk is full ($(df -Ph "$parent" | awk 'NR==2 {print $4}') left in $parent)"
    fi
    die "$what failed (exit $rc): $(grep -v -e '^[[:space:]]*$' -e '^windows-service-kit.sh: failed at line' "$log" | tail -n 1)"
  fi
  say "$what: done in $(duration "$wall") (cpu $(duration "$used"))"
}

# ---------------------------------------------------------------- sources
# The system's own apt entries for bookworm give the archive; only their
# deb-src counterpart is written, into a list of this build's own. A root made
# by debootstrap names Debian's archive alone: its updates and security
# suites are added then, so that such a machine builds from the same fixed
# sources as a Debian 12 installed the usual way.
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
  } | awk '
    function line(uri, suite, key) {
      if (seen[uri " " suite]++) return
      printf "deb-src %s%s %s main\n", (key != "" ? "[signed-by=" key "] " : ""), uri, suite
      suites[suite] = 1
    }
    $2 ~ /^bookworm(-updates|-security)?$/ { line($1, $2, $3) }
    $2 == "bookworm" && $1 ~ /^https?:\/\/deb\.debian\.org\/debian\/?$/ { host = $1; hostkey = $3 }
    END {
      if (host == "") exit
      base = host; sub(/\/debian\/?$/, "", base)
      if (!("bookworm-updates" in suites)) line(base "/debian", "bookworm-updates", hostkey)
      if (!("bookworm-security" in suites)) line(base "/debian-security", "bookworm-security", hostkey)
    }'
}

upstream_of() { # a .dsc's Version without epoch, revision or repack suffix
  sed -n 's/^Version: //p' "$1" | head -n 1 | sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' -e 's/[+.~]\(dfsg\|ds\).*$//'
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
  "${apt[@]}" source --download-only "${sources[@]%%:*}" ||
    { echo "apt-get could not fetch Debian's source packages"; return 1; }
  local pkg want dsc got
  for pkg in "${sources[@]}"; do
    want=${pkg#*:}
    dsc=$(ls "${pkg%%:*}"_*.dsc 2>/dev/null | head -n 1)
    [ -n "$dsc" ] || { echo "no source package ${pkg%%:*} was fetched"; return 1; }
    got=$(upstream_of "$dsc")
    [ "$got" = "$want" ] ||
      { echo "${pkg%%:*} is $got in Debian now, not $want: the kit's versions need updating"; return 1; }
    echo "${pkg%%:*} $(sed -n 's/^Version: //p' "$dsc" | head -n 1)" >>"$work/versions.txt"
  done
}

# Unpacks a source package and applies its Debian patches.
unpack() {
  local pkg=$1
  cd "$work/src"
  local dsc
  dsc=$(ls "$pkg"_*.dsc | head -n 1)
  rm -rf "$work/$pkg"
  dpkg-source --skip-patches -x "$dsc" "$work/$pkg"
  cd "$work/$pkg"
  [ -f debian/patches/series ] || return 0
  local p
  while read -r p _; do
    case "$p" in '' | '#'*) continue ;; esac
    echo "applying $p"
    patch -p1 --batch --forward --quiet <"debian/patches/$p"
  done <debian/patches/series
}

# ---------------------------------------------------------------- builds
# Headers and libraries come from this kit and the window's, in that order.
cross_env() {
  export CC=$triplet-gcc-posix CXX=$triplet-g++-posix
  export CFLAGS="-O2 -ffile-prefix-map=$work/=" CXXFLAGS="-O2 -ffile-prefix-map=$work/="
  export CPPFLAGS="-I$partial/include -I$winkit/include"
  export LDFLAGS="-L$partial/lib -L$winkit/lib"
  export AR=$triplet-ar RANLIB=$triplet-ranlib STRIP=$triplet-strip
  export RC=$triplet-windres WINDRES=$triplet-windres
  export PKG_CONFIG_LIBDIR="$partial/lib/pkgconfig:$partial/share/pkgconfig:$winkit/lib/pkgconfig"
  export PKG_CONFIG_PATH=""
  unset HITTALLY_WINDOWS_KIT
}

# A CMake project configured with the clone's toolchain file, the window's kit
# as its kit and this one before it.
cmake_configure() {
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DHITTALLY_WINDOWS_KIT="$winkit" -DCMAKE_PREFIX_PATH="$partial;$winkit" \
    -DCMAKE_FIND_ROOT_PATH="$partial;$winkit" \
    -DCMAKE_INSTALL_PREFIX="$partial" -DCMAKE_BUILD_TYPE=Release "$@"
}

configure_host() {
  ./configure --host=$triplet --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --prefix="$partial" --enable-shared --disable-static "$@"
}

# Debian builds expat with autotools; its CMake build does not take the
# security patches (they test XML_DTD's value, which CMake leaves empty).
build_expat() {
  unpack expat
  cross_env
  cd "$work/expat/expat"
  autoreconf -fi
  configure_host --without-docbook --without-xmlwf --without-examples --without-tests
  make -j"$jobs"
  make install
}

# bzip2 has only Makefiles for Unix and MSVC: the library is built here as a
# DLL exporting the BZ2_ functions, with libbz2.dll.a to link it by (which
# CMake's FindBZip2 finds), and a pkg-config file.
build_bzip2() {
  unpack bzip2
  cross_env
  cd "$work/bzip2"
  local objs=() f
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    $CC $CFLAGS -D_FILE_OFFSET_BITS=64 -c "$f.c" -o "$f.o"
    objs+=("$f.o")
  done
  mkdir -p "$partial/bin" "$partial/lib/pkgconfig" "$partial/include"
  $CC -shared -o "$partial/bin/libbz2-1.dll" "${objs[@]}" -Wl,--out-implib,"$partial/lib/libbz2.dll.a"
  install -m 644 bzlib.h "$partial/include/"
  cat >"$partial/lib/pkgconfig/bzip2.pc" <<EOF
prefix=$partial
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: bzip2
Description: A file compression library
Version: $bzip2_version
Libs: -L\${libdir} -lbz2
Cflags: -I\${includedir}
EOF
}

# liblzma alone, with Windows' own threads (Vista's condition variables).
build_xz() {
  unpack xz-utils
  cross_env
  cd "$work/xz-utils"
  configure_host --enable-threads=vista --disable-xz --disable-xzdec --disable-lzmadec \
    --disable-lzmainfo --disable-scripts --disable-lzma-links --disable-nls --disable-doc
  make -j"$jobs"
  make install
}

build_zstd() {
  unpack libzstd
  cross_env
  cmake_configure "$work/libzstd/build/cmake" "$work/zstd-build" -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_STATIC=OFF -DZSTD_BUILD_SHARED=ON -DZSTD_MULTITHREAD_SUPPORT=ON
  cmake --build "$work/zstd-build" --parallel "$jobs"
  cmake --install "$work/zstd-build"
}

# The filters the corpus reads (gzip, bzip2, xz, zstd) and Windows' CNG for
# the zip checksums; no XML (xar), no iconv (Windows' own code pages), no
# programs.
#
# libarchive asks whether zlib was built with ZLIB_WINAPI by running a test
# program. Cross-built, that program runs only where Wine is installed (the
# toolchain file makes Wine the emulator when it finds it); without it CMake
# 3.25.1 itself crashes on the question (a try_run with no emulator and no
# answer given). The answer is given here: the window kit's zlib is built
# without ZLIB_WINAPI (its zlibCompileFlags lack bit 10), which is what the
# program says under Wine, so the kit comes out the same with or without it.
build_libarchive() {
  unpack libarchive
  cross_env
  cmake_configure "$work/libarchive" "$work/libarchive-build" \
    -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_CNG=ON \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF \
    -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF \
    -DENABLE_ICONV=OFF -DENABLE_TEST=OFF \
    -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT=
  cmake --build "$work/libarchive-build" --parallel "$jobs"
  cmake --install "$work/libarchive-build"
  rm -f "$partial/lib/libarchive_static.a"
}

# The library and its header; MeCab's programs are left out (its configure
# builds them for wmain, which they lack).
build_mecab() {
  unpack mecab
  cross_env
  cd "$work/mecab"
  configure_host --with-charset=utf8
  make -C src -j"$jobs" libmecab.la
  make -C src install-libLTLIBRARIES install-includeHEADERS
}

# MessagePack, which Groonga reads a tokenizer's and a normalizer's options
# with: without it TokenNgram("n", 2, …) is refused.
build_msgpack() {
  unpack msgpack-c
  cross_env
  cmake_configure "$work/msgpack-c" "$work/msgpack-build" -DMSGPACK_ENABLE_SHARED=ON \
    -DMSGPACK_ENABLE_STATIC=OFF -DMSGPACK_BUILD_EXAMPLES=OFF -DMSGPACK_BUILD_TESTS=OFF
  cmake --build "$work/msgpack-build" --parallel "$jobs"
  cmake --install "$work/msgpack-build"
}

# The library alone (no groonga.exe, no HTTP server, no plugins: the index
# uses the built-in TokenNgram and NormalizerNFKC150 with their options),
# with MessagePack for those options, zlib and zstd for compressed columns
# and the bundled Onigmo for regular expressions.
build_groonga() {
  unpack groonga
  cross_env
  CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" \
    cmake_configure "$work/groonga" "$work/groonga-build" \
    -DGRN_WITH_MRUBY=OFF -DGRN_WITH_APACHE_ARROW=OFF -DGRN_WITH_ZLIB=yes -DGRN_WITH_ZSTD=yes \
    -DGRN_WITH_LZ4=no -DGRN_WITH_MECAB=no -DGRN_WITH_KYTEA=no -DGRN_WITH_LIBSTEMMER=no \
    -DGRN_WITH_ZEROMQ=no -DGRN_WITH_LIBEVENT=no -DGRN_WITH_MESSAGE_PACK=yes -DGRN_WITH_XXHASH=no \
    -DGRN_WITH_RAPIDJSON=no -DGRN_WITH_BUNDLED_ONIGMO=ON
  cmake --build "$work/groonga-build" --parallel "$jobs" --target libgroonga
  cmake --install "$work/groonga-build/lib"
  cmake --install "$work/groonga-build/include"
  # The .pc file less the programs that are not built.
  grep -v -E '^(groonga|groonga_httpd|groonga_suggest_create_dataset|document_root|sbindir)=' \
    "$work/groonga-build/groonga.pc" >"$partial/lib/pkgconfig/groonga.pc"
}

# C++14: with C++17's std::byte, Xapian's `using namespace std` and
# Windows' rpcndr.h clash. _FORTIFY_SOURCE off: on MinGW-w64 it needs
# libssp, one more DLL to ship.
build_xapian() {
  unpack xapian-core
  cross_env
  mkdir -p "$work/xapian-build"
  cd "$work/xapian-build"
  CXXFLAGS="$CXXFLAGS -std=gnu++14" CPPFLAGS="-D_FORTIFY_SOURCE=0 $CPPFLAGS" \
    "$work/xapian-core/configure" --host=$triplet --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --prefix="$partial" --enable-shared --disable-static --disable-documentation
  make -j"$jobs" libxapian.la
  make install-libLTLIBRARIES install-cmakeDATA install-nodist_pkgconfigDATA install-incHEADERS \
    install-nodist_xapianincludeHEADERS install-xapianincludeHEADERS
}

# Meson, with a cross file for MinGW-w64 and both kits' pkg-config files.
# libzim's identifiers come from timeGetTime (winmm); its tests are left out.
build_zim() {
  unpack zimlib
  cross_env
  cat >"$work/meson-cross.ini" <<EOF
[binaries]
c = '$triplet-gcc-posix'
cpp = '$triplet-g++-posix'
ar = '$triplet-ar'
strip = '$triplet-strip'
windres = '$triplet-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = ['$partial/lib/pkgconfig', '$partial/share/pkgconfig', '$winkit/lib/pkgconfig']

[built-in options]
cpp_link_args = ['-lwinmm']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
  meson setup "$work/zim-build" "$work/zimlib" --cross-file "$work/meson-cross.ini" \
    --wrap-mode=nofallback --prefix="$partial" --libdir=lib --buildtype=release \
    -Ddefault_library=shared -Dexamples=false -Ddoc=false -Dtest_data_dir=none -Dwith_xapian=true
  ninja -C "$work/zim-build" -j"$jobs"
  meson install -C "$work/zim-build"
}

# The headers, with the CMake package files their own builds install.
build_headers() {
  unpack nlohmann-json3
  unpack cpp-httplib
  cross_env
  cmake_configure "$work/nlohmann-json3" "$work/json-build" -DJSON_BuildTests=OFF -DJSON_Install=ON \
    -DJSON_MultipleHeaders=ON
  cmake --install "$work/json-build"
  cmake_configure "$work/cpp-httplib" "$work/httplib-build" -DHTTPLIB_COMPILE=OFF \
    -DHTTPLIB_USE_OPENSSL_IF_AVAILABLE=OFF -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF \
    -DHTTPLIB_REQUIRE_ZLIB=ON
  cmake --install "$work/httplib-build"
  # Debian's is a compiled library; here the header alone, with zlib as the
  # Linux build has it (no OpenSSL or Brotli in the kits), and Winsock.
  cat >"$partial/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$partial
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (the header alone)
Version: $httplib_version
Requires: zlib
Libs: -lws2_32
Cflags: -I\${includedir} -DCPPHTTPLIB_ZLIB_SUPPORT
EOF
}

# The kit is built in one folder and used from another: pkg-config files
# find their own place, other files are told the final folder's.
settle() {
  find "$partial/lib" -name '*.la' -delete
  rm -rf "$partial/share/man" "$partial/share/doc" "$partial/share/groonga"
  local pc
  for pc in "$partial"/lib/pkgconfig/*.pc "$partial"/share/pkgconfig/*.pc; do
    [ -f "$pc" ] || continue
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
step expat build_expat
step bzip2 build_bzip2
step xz build_xz
step zstd build_zstd
step libarchive build_libarchive
step mecab build_mecab
step headers build_headers
step msgpack build_msgpack
step groonga build_groonga
step xapian build_xapian
step zim build_zim
step settle settle

total=$(($(date +%s) - started))
printf '%-16s wall %6ds\n' total "$total" >>"$logs/times.txt"
# Written last: a kit with this file is whole.
echo "$name" >"$partial/.complete"
rm -f "$partial/.partial"
if [ -e "$kit" ]; then
  rm -rf "$kit"
fi
mv -T "$partial" "$kit"
finished=1
say "kit built in $(duration "$total"): $kit"
finish
