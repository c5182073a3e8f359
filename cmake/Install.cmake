# Installs the programs with their manual pages, the desktop entry, the AppStream metainfo, the
# MIME type of .accdb files and the icon at the usual sizes.
include(GNUInstallDirs)

foreach(program kestrix kestrix-search kestrix-pack kestrix-reader)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(kestrix_share ${CMAKE_SOURCE_DIR}/share)
install(FILES ${kestrix_share}/man/man1/kestrix.1
              ${kestrix_share}/man/man1/kestrix-search.1
              ${kestrix_share}/man/man1/kestrix-pack.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kestrix_share}/applications/kestrix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kestrix_share}/metainfo/com.orvanta.kestrix.metainfo.xml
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

# The installation test checks the installed files with the desktop's own tools.
if(TARGET tst_Install)
  find_program(KESTRIX_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(KESTRIX_APPSTREAMCLI appstreamcli REQUIRED)
  find_program(KESTRIX_MAN man REQUIRED)
  find_program(KESTRIX_UPDATE_MIME_DATABASE update-mime-database REQUIRED)
  target_compile_definitions(tst_Install PRIVATE
    KESTRIX_DESKTOP_FILE_VALIDATE="${KESTRIX_DESKTOP_FILE_VALIDATE}"
    KESTRIX_APPSTREAMCLI="${KESTRIX_APPSTREAMCLI}"
    KESTRIX_MAN="${KESTRIX_MAN}"
    KESTRIX_UPDATE_MIME_DATABASE="${KESTRIX_UPDATE_MIME_DATABASE}")
endif()
