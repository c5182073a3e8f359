# Installs the programs with their manual pages, the desktop entry, the AppStream metainfo, the
# MIME type of .accdb files, the icon at the usual sizes, the licence and the demo project.
# kestrix-reader, which only the programs start, goes to libexec/kestrix, where they look for it.

foreach(program kestrix kestrix-search kestrix-pack)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS kestrix-reader RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kestrix)

set(kestrix_share ${CMAKE_SOURCE_DIR}/share)
set(kestrix_made ${CMAKE_BINARY_DIR}/share)

# The manual pages and the metainfo are made in the build tree with the version of project().
# A page's .TH line names "Kestrix VERSION": @PROJECT_VERSION@ there, or an older number, becomes
# this version.
foreach(page kestrix kestrix-search kestrix-pack)
  set(source ${kestrix_share}/man/man1/${page}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "^(\\.TH [^\n]*\"Kestrix )[0-9][0-9.]*\"" "\\1@PROJECT_VERSION@\"" text
         "${text}")
  file(CONFIGURE OUTPUT ${kestrix_made}/man/man1/${page}.1 CONTENT "${text}" @ONLY)
  install(FILES ${kestrix_made}/man/man1/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${kestrix_share}/metainfo/com.orvanta.kestrix.metainfo.xml.in
               ${kestrix_made}/metainfo/com.orvanta.kestrix.metainfo.xml @ONLY)

install(FILES ${kestrix_share}/applications/com.orvanta.kestrix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kestrix_made}/metainfo/com.orvanta.kestrix.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${kestrix_share}/mime/packages/kestrix.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${kestrix_share}/icons/hicolor/scalable/apps/kestrix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The bitmaps are the SVG rendered at each size (rsvg-convert -w N -h N).
set(KESTRIX_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size ${KESTRIX_ICON_SIZES})
  install(FILES ${kestrix_share}/icons/hicolor/${size}x${size}/apps/kestrix.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The copyright in Debian's machine-readable form, and the licence's text (which the Debian
# package leaves out: there the copyright file points at /usr/share/common-licenses/GPL-3).
set(KESTRIX_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${kestrix_made}/doc/copyright @ONLY)
install(FILES ${kestrix_made}/doc/copyright ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${KESTRIX_DOCDIR})

# The installation test checks the installed files with the desktop's own tools.
if(TARGET tst_Install)
  find_program(KESTRIX_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(KESTRIX_APPSTREAMCLI appstreamcli REQUIRED)
  find_program(KESTRIX_MAN man REQUIRED)
  find_program(KESTRIX_UPDATE_MIME_DATABASE update-mime-database REQUIRED)
  find_program(KESTRIX_UPDATE_DESKTOP_DATABASE update-desktop-database REQUIRED)
  find_program(KESTRIX_GTK_UPDATE_ICON_CACHE gtk-update-icon-cache REQUIRED)
  target_compile_definitions(tst_Install PRIVATE
    KESTRIX_DESKTOP_FILE_VALIDATE="${KESTRIX_DESKTOP_FILE_VALIDATE}"
    KESTRIX_APPSTREAMCLI="${KESTRIX_APPSTREAMCLI}"
    KESTRIX_MAN="${KESTRIX_MAN}"
    KESTRIX_UPDATE_MIME_DATABASE="${KESTRIX_UPDATE_MIME_DATABASE}"
    KESTRIX_UPDATE_DESKTOP_DATABASE="${KESTRIX_UPDATE_DESKTOP_DATABASE}"
    KESTRIX_GTK_UPDATE_ICON_CACHE="${KESTRIX_GTK_UPDATE_ICON_CACHE}"
    KESTRIX_LICENSE="${KESTRIX_LICENSE}")
endif()

# Bash completion, where bash-completion looks for it by the command's name.
install(FILES ${kestrix_share}/bash-completion/kestrix-search
              ${kestrix_share}/bash-completion/kestrix-pack
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Zsh completion, in the folder of zsh's fpath for functions that packages add.
install(FILES ${kestrix_share}/zsh-completion/_kestrix-search
              ${kestrix_share}/zsh-completion/_kestrix-pack
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)

# The screenshots that the metainfo shows, beside the demo.
install(FILES ${kestrix_share}/screenshots/results-window.png
              ${kestrix_share}/screenshots/plot-window.png
              ${kestrix_share}/screenshots/search-window.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrix/screenshots)
