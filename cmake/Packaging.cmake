# The Debian package: `cpack -G DEB` in a build tree gives brindlecove_<version>_amd64.deb.
install(TARGETS brindlecove brindlecoved RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlecove)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BRINDLECOVE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client of the Brindlecove USB hardware watchdog board")
set(CPACK_PACKAGE_DESCRIPTION
    "The board hard-resets an unattended PC, such as a mining rig, when nothing
feeds it. This client finds the board (HID or serial), feeds it once a second
and asks it to restart the PC when a check fails: a monitored window missing
or hung, a host name that stops resolving, a video card that drops off, or a
scheduled restart.
.
brindlecove is the window; brindlecoved does the same without a display as a
systemd service, which the package installs but does not enable.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRINDLECOVE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser for the service's user; pci.ids names the video cards in the list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, pci.ids")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
