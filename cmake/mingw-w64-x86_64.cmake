# Cross-compiling HitTally for 64-bit Windows with Debian's MinGW-w64.
#
# The POSIX-threads flavour of the compilers is used (…-gcc-posix, …-g++-posix):
# it gives std::thread, std::mutex and std::condition_variable, which the
# win32-threads flavour lacks, and it is the flavour the Windows kit's Qt, ICU,
# gumbo, curl and zlib were built with (scripts/windows-kit.sh).
#
# The kit is the prefix every library is looked for in. It is, in order:
# the cache variable HITTALLY_WINDOWS_KIT (-DHITTALLY_WINDOWS_KIT=…), the
# environment variable of the same name, or, for the copy of this file that the
# kit keeps in its share/hittally/ folder, the kit around it. With none of
# them, only the MinGW-w64 system folder is searched (the kit's qt-cmake adds
# the kit itself when it loads this file).
#
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DHITTALLY_WINDOWS_KIT="$(bash scripts/windows-kit.sh)"

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HITTALLY_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HITTALLY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HITTALLY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${HITTALLY_MINGW_TRIPLET}-windres)

# try_compile() projects read this file again with only the variables named
# here carried over: without it they would not see the kit.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HITTALLY_WINDOWS_KIT)

if(NOT HITTALLY_WINDOWS_KIT)
    if(DEFINED ENV{HITTALLY_WINDOWS_KIT} AND NOT "$ENV{HITTALLY_WINDOWS_KIT}" STREQUAL "")
        set(HITTALLY_WINDOWS_KIT "$ENV{HITTALLY_WINDOWS_KIT}")
    elseif(EXISTS "${CMAKE_CURRENT_LIST_DIR}/../../lib/cmake/Qt6/qt.toolchain.cmake")
        get_filename_component(HITTALLY_WINDOWS_KIT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
    endif()
endif()
if(HITTALLY_WINDOWS_KIT)
    get_filename_component(HITTALLY_WINDOWS_KIT "${HITTALLY_WINDOWS_KIT}" ABSOLUTE)
    set(HITTALLY_WINDOWS_KIT "${HITTALLY_WINDOWS_KIT}"
        CACHE PATH "The Windows kit's prefix: Qt, ICU, gumbo, curl and zlib built for Windows")
    if(NOT EXISTS "${HITTALLY_WINDOWS_KIT}/.complete" AND NOT EXISTS "${HITTALLY_WINDOWS_KIT}/.partial")
        message(WARNING "${HITTALLY_WINDOWS_KIT} is not a whole Windows kit "
                        "(no .complete in it): build one with scripts/windows-kit.sh")
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH "${HITTALLY_WINDOWS_KIT}")
    list(APPEND CMAKE_PREFIX_PATH "${HITTALLY_WINDOWS_KIT}")

    # pkg-config reads the kit's .pc files only, never the build machine's.
    set(ENV{PKG_CONFIG_LIBDIR} "${HITTALLY_WINDOWS_KIT}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${HITTALLY_MINGW_TRIPLET})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)

# Headers, libraries and CMake packages come from the kit and MinGW-w64 alone,
# so that nothing built for Linux is ever linked in; programs (moc, rcc, uic,
# pkg-config) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The kit's Qt is a cross build: its tools are Debian's Qt 6.4.2 of the
# same version, installed under /usr (qt6-base-dev-tools, qt6-base-dev).
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Where the build machine's Qt tools are")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake
        CACHE PATH "Where the build machine's Qt CMake packages are")
endif()

# Tests and other built programs run under Wine when it is there. The 64-bit
# loader is wine64; Debian's wine is a wrapper that picks a loader itself.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(HITTALLY_WINE NAMES wine64 wine
                 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
    if(HITTALLY_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR "${HITTALLY_WINE}")
    endif()
endif()
