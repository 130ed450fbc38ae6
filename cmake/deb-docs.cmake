# Run by CPack after it has installed into its staging folder and before it
# packs: Debian's policy wants the manual page and the changelog compressed
# (gzip -9n: no name or time stamp, so the same input gives the same bytes).
# The plain `cmake --install` keeps the page uncompressed.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_QUARVEL_DOCDIR}")
file(COPY_FILE "${CPACK_QUARVEL_CHANGELOG}" "${doc}/changelog")
if(CPACK_QUARVEL_LINTIAN_OVERRIDES)
  set(overrides "${root}/${CPACK_QUARVEL_DATADIR}/lintian/overrides")
  file(MAKE_DIRECTORY "${overrides}")
  file(COPY_FILE "${CPACK_QUARVEL_LINTIAN_OVERRIDES}" "${overrides}/quarvel")
endif()
foreach(file IN ITEMS "${root}/${CPACK_QUARVEL_MANDIR}/man1/quarvel.1" "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed: ${status}")
  endif()
endforeach()
