# One library with everything but the two main()s: the program, the local
# results service, the tests and the benchmarks all link it.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR}/res)
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network)
find_package(Threads REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(ZLIB REQUIRED)

configure_file(app/BuildSettings.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/app/BuildSettings.h @ONLY)
configure_file(platform/OwnVersionResource.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/OwnVersionResource.cpp @ONLY)

add_library(hittally_core STATIC
  ${HITTALLY_TEXT_SOURCES}
  platform/AppServices.cpp
  platform/HtmlDocument.cpp
  platform/Memo.cpp
  platform/QtText.cpp
  platform/StringGrid.cpp
  platform/TextFile.cpp
  platform/VersionInfo.cpp
  platform/WebBrowser.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/generated/OwnVersionResource.cpp
  util/Sub.cpp
  grid/RowSort.cpp
  grid/StrSortGrid.cpp
  app/CsvExport.cpp
  app/Export.cpp
  app/HitCount.cpp
  app/HitTallySettings.cpp
  app/SearchRun.cpp
  app/TFHitTally.cpp
  tools/Corpus.cpp
  tools/ResultsService.cpp
  res/TFHitTally.ui
  res/resources.qrc)
target_include_directories(hittally_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(hittally_core PUBLIC Qt6::Widgets Qt6::Network PkgConfig::ICU PkgConfig::GUMBO PkgConfig::HTTPLIB
                                           ZLIB::ZLIB Threads::Threads)
target_compile_options(hittally_core PRIVATE ${HITTALLY_WARNINGS})
target_compile_definitions(hittally_core PUBLIC QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)

add_executable(hittally app/main.cpp)
target_link_libraries(hittally PRIVATE hittally_core)
target_compile_options(hittally PRIVATE ${HITTALLY_WARNINGS})

include(GNUInstallDirs)
install(TARGETS hittally RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/org.hittally.HitTally.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/hittally.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME org.hittally.HitTally.svg)

# The local stand-in for the search service.
add_executable(hittally-results-service tools/results_service_main.cpp)
target_link_libraries(hittally-results-service PRIVATE hittally_core)
target_compile_options(hittally-results-service PRIVATE ${HITTALLY_WARNINGS})
