# Each layer's headers are reachable only by the targets that link the
# layer: its include root, in the build tree, holds nothing but a link named
# after the layer's folder. `#include "grid/StrSortGrid.h"` from a layer
# below grid then fails to build, as does linking the wrong way round.
function(hittally_layer target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(MAKE_DIRECTORY ${root})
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
