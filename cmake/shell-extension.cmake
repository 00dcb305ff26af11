# The GNOME Shell extension (dist/gnome-shell), for GNOME on Wayland: metadata.json and an
# extension.js made of the entry that the shell loads followed by the shared widgets host.
# GNOME Shell 43 and 44 (Debian 12) load an extension as a script through `imports`, 45 and
# later as an ES module: both are made in the build tree (gnome-shell/imports/<uuid>,
# gnome-shell/modules/<uuid>); the package installs the one its distribution's shell loads.
option(TIRELO_SHELL_EXTENSION_MODULES
  "Install the GNOME Shell extension for GNOME 45 and later (ES modules) instead of 43 and 44" OFF)
set(TIRELO_SHELL_EXTENSION_UUID tirelo-widgets@tirelo)
set(TIRELO_SHELL_EXTENSION_SOURCE ${PROJECT_SOURCE_DIR}/dist/gnome-shell)
set(TIRELO_SHELL_EXTENSIONS ${PROJECT_BINARY_DIR}/gnome-shell)

function(tirelo_shell_extension entry versions)
  set(folder ${TIRELO_SHELL_EXTENSIONS}/${entry}/${TIRELO_SHELL_EXTENSION_UUID})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${TIRELO_SHELL_EXTENSION_SOURCE}/extension-${entry}.js
    ${TIRELO_SHELL_EXTENSION_SOURCE}/widgets-host.js
    ${TIRELO_SHELL_EXTENSION_SOURCE}/metadata.json.in)
  file(READ ${TIRELO_SHELL_EXTENSION_SOURCE}/extension-${entry}.js entry_text)
  file(READ ${TIRELO_SHELL_EXTENSION_SOURCE}/widgets-host.js host_text)
  file(CONFIGURE OUTPUT ${folder}/extension.js CONTENT "${entry_text}${host_text}" @ONLY)
  set(TIRELO_SHELL_VERSIONS ${versions})
  configure_file(${TIRELO_SHELL_EXTENSION_SOURCE}/metadata.json.in ${folder}/metadata.json @ONLY)
endfunction()

tirelo_shell_extension(imports [["43", "44"]])
tirelo_shell_extension(modules [["45", "46", "47"]])

if(TIRELO_SHELL_EXTENSION_MODULES)
  set(tirelo_installed_entry modules)
else()
  set(tirelo_installed_entry imports)
endif()
install(DIRECTORY ${TIRELO_SHELL_EXTENSIONS}/${tirelo_installed_entry}/${TIRELO_SHELL_EXTENSION_UUID}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions)
