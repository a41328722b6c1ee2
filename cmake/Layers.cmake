# Each layer's headers are reachable only by the targets that link the
# layer: its include root, in the build tree, holds nothing but a link named
# after the layer's folder (a room of a layer, service/http, as its path).
# `#include "grid/StrSortGrid.h"` from a layer below grid then fails to
# build, as does linking the wrong way round.
function(hittally_layer target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  hittally_strict(${target})
endfunction()

# The project's own strictness, for everything it compiles: warnings (as
# errors where HITTALLY_WERROR asks for it, never on a user's build) and no
# implicit conversions between Qt's UTF-16 and the program's byte strings.
function(hittally_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${HITTALLY_WERROR}>:-Werror>)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
endfunction()

# A Windows program's resources: the version block (FileVersion from the
# project's version, in the Japanese table of code page 932), the icon and
# the manifest, compiled in as the system's own resources. MANIFEST names a
# program's own manifest in res/windows/ in place of the windows' one.
function(hittally_windows_resources target name description)
  cmake_parse_arguments(R "" "MANIFEST" "" ${ARGN})
  if(NOT R_MANIFEST)
    set(R_MANIFEST HitTally.manifest)
  endif()
  set(HITTALLY_RC_NAME ${name})
  set(HITTALLY_RC_DESCRIPTION ${description})
  string(REPLACE "." "," HITTALLY_RC_COMMAS ${PROJECT_VERSION})
  set(HITTALLY_RC_VERSION ${PROJECT_VERSION})
  set(folder ${PROJECT_BINARY_DIR}/windows-resources/${target})
  set(HITTALLY_ICON ${folder}/hittally.ico)
  set(HITTALLY_MANIFEST ${folder}/${name}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/res/windows/${R_MANIFEST} ${HITTALLY_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/res/windows/HitTally.rc.in ${folder}/${name}.rc @ONLY)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(OUTPUT ${HITTALLY_ICON}
                     COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/res/windows/make-icon.py
                             ${PROJECT_SOURCE_DIR}/res/hittally.png ${HITTALLY_ICON}
                     DEPENDS ${PROJECT_SOURCE_DIR}/res/windows/make-icon.py ${PROJECT_SOURCE_DIR}/res/hittally.png)
  target_sources(${target} PRIVATE ${folder}/${name}.rc ${HITTALLY_ICON})
  set_source_files_properties(${folder}/${name}.rc PROPERTIES OBJECT_DEPENDS "${HITTALLY_ICON};${HITTALLY_MANIFEST}")
endfunction()
