# What `cmake --install` and the Debian package hold: the three programs,
# the menu entries, the icon, AppStream metainfo and the manual pages.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/res/org.hittally.HitTally.desktop ${PROJECT_SOURCE_DIR}/res/org.hittally.HitTally.Sources.desktop
              ${PROJECT_SOURCE_DIR}/res/org.hittally.HitTally.Results.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/res/hittally.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME org.hittally.HitTally.svg)
install(FILES ${PROJECT_SOURCE_DIR}/res/org.hittally.HitTally.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages, compressed as Debian keeps them.
set(manuals "")
foreach(page hittally.1 hittally-results-service.1 hittally-sources.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/man/${page} > ${compressed}
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND manuals ${compressed})
endforeach()
add_custom_target(manuals ALL DEPENDS ${manuals})
install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: `cpack -G DEB` in a release build (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hittally)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "HitTally developers <hittally@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count search hits for a list of keywords")
set(CPACK_PACKAGE_DESCRIPTION
    "HitTally counts how many documents contain each keyword of a list, for
people who want to know how common a Japanese word or spelling is. The
counts come from a local search service that indexes the Japanese
documentation installed on the system, or any folder of Japanese documents.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Libraries from the binaries themselves; on top of them, what no binary
# links but the programs need: Qt's platform plugins to show a window, the
# window's Japanese font, and the documentation the default corpus is made of.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-ipafont-mincho, manpages-ja, debian-reference-ja, debian-faq-ja, debian-policy-ja")
# The dictionary the words are cut with is large (a 1 GB package): without
# it everything but the lists of what surrounds a keyword works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unidic-mecab")
include(CPack)
