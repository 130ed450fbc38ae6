# Install rules and the Debian package.
#   cmake --install build --prefix P     the program, its manual page, the shell
#                                        completions and the documentation under P
#   cpack --config build/CPackConfig.cmake   quarvel_<version>_<arch>.deb
# The installed binary needs nothing from the source tree: data/ is embedded.
include(GNUInstallDirs)
set(QUARVEL_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS quarvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page names the version (its footer and the version command).
configure_file(${QUARVEL_PACKAGING}/quarvel.1 ${CMAKE_BINARY_DIR}/generated/quarvel.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/quarvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The folders where bash-completion, zsh and fish look for the completions of
# installed packages.
install(FILES ${QUARVEL_PACKAGING}/completions/quarvel.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quarvel)
install(FILES ${QUARVEL_PACKAGING}/completions/_quarvel
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${QUARVEL_PACKAGING}/completions/quarvel.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${QUARVEL_PACKAGING}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A release binary holds other libraries: their notices (cmake/static.cmake).
if(QUARVEL_THIRD_PARTY)
  install(FILES ${QUARVEL_THIRD_PARTY} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(QUARVEL_MAINTAINER "quarvel developers <quarvel@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VENDOR "quarvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler and checker for structured plain-text documents")
set(CPACK_PACKAGE_DESCRIPTION
    "quarvel reads .qvl files, a plain-text, indented language of structured
documents such as public procedures (requirements, fees, steps, deadlines,
result) and the norms they cite, or any kind of document whose shape a
module declares. It checks every line, value, reference and date across
the files of one call and reports diagnostics with stable codes, messages
and fix hints. From the same files it writes summaries, static HTML pages
and business-day counts over the calendars of jurisdiction profiles. It
also runs as an MCP server for AI agents.")
# The project's public address: the package's Homepage and, once there is
# one, the `repo:` of the pre-commit hooks (README). Empty: no Homepage.
set(QUARVEL_HOMEPAGE "" CACHE STRING "the project's public address (Homepage of the package)")
if(QUARVEL_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUARVEL_HOMEPAGE}")
endif()
# The release binary is static on purpose (cmake/static.cmake); its package
# tells lintian so (cmake/deb-docs.cmake adds the overrides).
if(QUARVEL_STATIC)
  set(CPACK_QUARVEL_LINTIAN_OVERRIDES ${QUARVEL_PACKAGING}/lintian-overrides)
  set(CPACK_QUARVEL_DATADIR ${CMAKE_INSTALL_DATADIR})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies come from dpkg-shlibdeps over the installed binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Folders 0755 whatever the umask of the machine that packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Debian wants the manual page and the changelog compressed; the plain
# install keeps the page as it is.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb-docs.cmake)
set(CPACK_QUARVEL_CHANGELOG ${QUARVEL_PACKAGING}/changelog)
set(CPACK_QUARVEL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_QUARVEL_MANDIR ${CMAKE_INSTALL_MANDIR})
include(CPack)
