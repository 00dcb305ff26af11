# The Debian package, made by CPack from the installed files: `./dev package`, or
# `cpack --config <build>/CPackConfig.cmake`. Its version is the project's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tirelo-widgets)
set(CPACK_PACKAGE_VENDOR "TireloWidgets")
set(CPACK_PACKAGE_CONTACT "TireloWidgets developers <tirelo-widgets@example.org>"
  CACHE STRING "Maintainer of the Debian package, as Name <address>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop widgets for the Tirelo finance application")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION "TireloWidgets draws the three widgets of the Tirelo
personal-finance application (Reste à vivre, Budget du mois, À venir) from the
snapshot that Tirelo writes: on the desktop with the session, into picture
files kept up to date, or once on demand. It computes no money and writes none
of its own data.")
# Libraries as dpkg-shlibdeps finds them, plus the fonts the program draws with: Inter, and
# the Noto families for characters Inter lacks.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-inter, fonts-noto-core, fonts-noto-ui-core, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/conffiles)

include(CPack)
