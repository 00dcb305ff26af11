# What `cmake --install` puts where, in the GNU folders: the program, its man page, shell
# completions, the XDG autostart entry and the systemd user units (files under dist/).
include(GNUInstallDirs)

# Installing and packaging take what is built and build nothing more: the program alone is
# enough, without every test and benchmark (`./dev package` builds what they need).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TIRELO_DIST ${PROJECT_SOURCE_DIR}/dist)

# The man page carries the project's version; man pages are installed compressed.
configure_file(${TIRELO_DIST}/tirelo-widgets.1 ${PROJECT_BINARY_DIR}/dist/tirelo-widgets.1 @ONLY)
configure_file(${TIRELO_DIST}/changelog ${PROJECT_BINARY_DIR}/dist/changelog @ONLY)
set(TIRELO_COMPRESSED_DOCS)
foreach(name tirelo-widgets.1 changelog)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/dist/${name}.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/dist/${name}
    DEPENDS ${PROJECT_BINARY_DIR}/dist/${name}
    COMMENT "Compressing ${name}")
  list(APPEND TIRELO_COMPRESSED_DOCS ${PROJECT_BINARY_DIR}/dist/${name}.gz)
endforeach()
add_custom_target(tirelo-docs ALL DEPENDS ${TIRELO_COMPRESSED_DOCS})

install(TARGETS tirelo-widgets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tirelo-widgets-desktop RUNTIME
  DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tirelo-widgets)
install(TARGETS tirelo-widgets-commands LIBRARY
  DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tirelo-widgets)
install(FILES ${PROJECT_BINARY_DIR}/dist/tirelo-widgets.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TIRELO_DIST}/completions/tirelo-widgets.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tirelo-widgets)
install(FILES ${TIRELO_DIST}/completions/_tirelo-widgets
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${TIRELO_DIST}/completions/tirelo-widgets.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# systemd reads user units from <prefix>/lib/systemd/user (not the multiarch library folder).
install(FILES ${TIRELO_DIST}/systemd/tirelo-widgets-desktop.service
  ${TIRELO_DIST}/systemd/tirelo-widgets-watch.service DESTINATION lib/systemd/user)
install(FILES ${TIRELO_DIST}/copyright ${PROJECT_BINARY_DIR}/dist/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tirelo-widgets)

# Sessions read autostart entries from /etc/xdg only: an install into a usr folder (/usr, or the
# package's staging root/usr) puts the entry into the etc folder beside it; any other prefix
# keeps it under the prefix. Decided when installing, because CPack installs into its staging
# folder with a prefix other than the configured one.
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^(.*)/usr/?$\")
    set(tirelo_autostart \"\${CMAKE_MATCH_1}/etc/xdg/autostart\")
  else()
    set(tirelo_autostart \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart\")
  endif()
  file(INSTALL \"${TIRELO_DIST}/tirelo-widgets.desktop\" DESTINATION \"\${tirelo_autostart}\")")
