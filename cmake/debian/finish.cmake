# Run by CPack on the staged files before it makes the .deb: the documentation as Debian lays it
# out. The licence's text goes (the copyright file points at /usr/share/common-licenses/GPL-3);
# the manual pages and the changelog are compressed with gzip -9n.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(docdir ${root}/${CPACK_KESTRIX_DOCDIR})
if(NOT EXISTS ${docdir}/copyright)
  message(FATAL_ERROR "No copyright file staged in ${docdir}")
endif()
file(REMOVE ${docdir}/LICENSE)
file(COPY ${CPACK_KESTRIX_CHANGELOG} DESTINATION ${docdir})
file(GLOB pages ${root}/${CPACK_KESTRIX_MANDIR}/man1/*.1)
foreach(file ${pages} ${docdir}/changelog)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${status}")
  endif()
endforeach()
