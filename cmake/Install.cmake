# The installed layout: a normal Linux program under CMAKE_INSTALL_PREFIX, and
# the Debian package CPack builds from it (scripts/package.sh).
include(GNUInstallDirs)
# Installing (and CPack) needs only the installed targets, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VELTRANE_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/veltrane)
set(VELTRANE_DOC_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/veltrane)

# `veltrane_installed` builds everything the install rules below copy, and
# nothing else: scripts/package.sh builds it before CPack. Programs are
# installed only through veltrane_install_program, so a new one cannot be
# missing from the package's build.
add_custom_target(veltrane_installed)
function(veltrane_install_program target destination)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${destination})
    add_dependencies(veltrane_installed ${target})
  endif()
endfunction()
veltrane_install_program(veltrane ${CMAKE_INSTALL_BINDIR})
veltrane_install_program(vtn_convert ${CMAKE_INSTALL_BINDIR})
veltrane_install_program(veltrane-desktop ${VELTRANE_LIBEXEC_FOLDER})
veltrane_install_program(veltrane-paper ${VELTRANE_LIBEXEC_FOLDER})

# Practice test 206 and the settings files as they come with the program.
file(GLOB VELTRANE_SHIPPED_DATA CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/demo/206*.ANS ${CMAKE_CURRENT_SOURCE_DIR}/demo/206*.IAI
  ${CMAKE_CURRENT_SOURCE_DIR}/demo/206*.TXT ${CMAKE_CURRENT_SOURCE_DIR}/demo/*.INI)
install(FILES ${VELTRANE_SHIPPED_DATA} DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrane)

install(FILES packaging/veltrane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/veltrane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Man page and Debian changelog, compressed as Debian wants them (-n: no name
# or time stamp inside, so the package is reproducible).
configure_file(packaging/veltrane.1.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/veltrane.1 @ONLY)
configure_file(packaging/vtn_convert.1.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/vtn_convert.1 @ONLY)
string(TIMESTAMP VELTRANE_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)
set(VELTRANE_GZ_OUTPUTS)
foreach(plain veltrane.1 vtn_convert.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/${plain}.gz
    COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/packaging/${plain} > ${CMAKE_CURRENT_BINARY_DIR}/packaging/${plain}.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/${plain} VERBATIM)
  list(APPEND VELTRANE_GZ_OUTPUTS ${CMAKE_CURRENT_BINARY_DIR}/packaging/${plain}.gz)
endforeach()
add_custom_target(veltrane_docs ALL DEPENDS ${VELTRANE_GZ_OUTPUTS})
add_dependencies(veltrane_installed veltrane_docs)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/veltrane.1.gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/vtn_convert.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrane)
# The manual: README.md's links into docs/ keep working in the installed
# copy, and the window's help opens its pages from here.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrane
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg")
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrane)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Veltrane developers <veltrane@example.org>")
set(CPACK_PACKAGE_VENDOR "The Veltrane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "score multiple-choice tests and analyse their items")
# CPack writes the summary as the synopsis and indents each line below by one
# blank: the long description starts without it, "." separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Veltrane scores multiple-choice tests from plain-text answer files and
reports how well the test and each question worked: difficulty,
point-biserial discrimination judged against critical values of r, KR20 or
coefficient alpha, and an optimised test in six simulated stages.
.
Teachers use it in a window; scripts run it headless with
'veltrane process'.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/veltrane")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
include(CPack)
