# `cpack -G DEB` (or the `package` target) builds a Debian package of the installed files:
# the programs under /usr, the dependencies found by dpkg-shlibdeps, the copyright in Debian's
# machine-readable form. cmake/debian/finish.cmake tidies the staged tree as Debian wants it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrix)
set(CPACK_PACKAGE_VENDOR Orvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "micro-array results browser for Access databases")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_CONTACT ${KESTRIX_PACKAGE_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTRIX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary before it and indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrix browses the results of a micro-array experiment stored in a
Microsoft Access database file (.mdb or .accdb), which it opens read-only.
It shows the project's information and composes a search: the rows of
chosen classes that pass statistic cut-offs, sorted on a statistic, or the
rows whose identifier column holds chosen values. The rows show in a grid
that sorts, copies and exports them as CSV or an Excel workbook, and in a
volcano or MA plot linked with the grid's selection.
.
The package also holds kestrix-search, which runs the same searches and
writes the same files from the command line, kestrix-pack, which writes a
new Access database from CSV files, and a small demo project.")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian/finish.cmake)

# The changelog of a native package, dated on the release day.
execute_process(COMMAND date -u -R -d "${KESTRIX_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE KESTRIX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in
               ${CMAKE_BINARY_DIR}/share/doc/changelog @ONLY)
# What finish.cmake needs (CPack passes on only CPACK_ variables).
set(CPACK_KESTRIX_CHANGELOG ${CMAKE_BINARY_DIR}/share/doc/changelog)
set(CPACK_KESTRIX_DOCDIR ${KESTRIX_DOCDIR})
set(CPACK_KESTRIX_MANDIR ${CMAKE_INSTALL_MANDIR})

include(CPack)

# The package test makes a .deb of this build with cpack and looks at it with dpkg-deb (it skips
# where dpkg-dev is not installed), and with lintian where that is installed.
if(TARGET tst_Package)
  find_program(KESTRIX_DPKG_DEB dpkg-deb)
  find_program(KESTRIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(KESTRIX_LINTIAN lintian)
  set(deb_tools "")
  if(KESTRIX_DPKG_DEB AND KESTRIX_DPKG_SHLIBDEPS)
    set(deb_tools ${KESTRIX_DPKG_DEB})
  endif()
  target_compile_definitions(tst_Package PRIVATE
    KESTRIX_CPACK="${CMAKE_CPACK_COMMAND}"
    KESTRIX_DPKG_DEB="${deb_tools}"
    KESTRIX_LINTIAN="$<$<BOOL:${KESTRIX_LINTIAN}>:${KESTRIX_LINTIAN}>")
endif()
