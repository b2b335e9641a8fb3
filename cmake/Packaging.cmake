# The Debian packages: `cpack -G DEB` in a build tree gives one package per component,
# <name>_<version>_amd64.deb:
#   brindlecoved         the service: Qt Core, Network, D-Bus and HTTP Server (with the WebSockets
#                        it needs), no Widgets, Gui or web engine, for a PC without a desktop;
#   brindlecove          the window, which takes the service's shared parts (udev rule, user,
#                        man pages of the files) from brindlecoved;
#   brindlecove-webview  the window's web view module, the one part that needs Qt WebEngine.
install(TARGETS brindlecoved RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)
install(TARGETS brindlecove RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlecove)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BRINDLECOVE_MAINTAINER}")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: cpack would put it above each package's own first line.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL service window)
if(BRINDLECOVE_WEBVIEW)
    list(APPEND CPACK_COMPONENTS_ALL webview)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE brindlecove)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRINDLECOVE_HOMEPAGE}")
# dpkg-shlibdeps reads each package's programs; its Depends come after the ones given here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(same_version "(= ${PROJECT_VERSION})")
set(board_text
    "The board hard-resets an unattended PC, such as a mining rig, when nothing
feeds it. The client finds the board (HID or serial), feeds it once a second
and asks it to restart the PC when a check fails: a monitored window missing
or hung, a host name that stops resolving, a video card that drops off, or a
scheduled restart.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME brindlecoved)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
    "client of the Brindlecove USB hardware watchdog board, as a service
${board_text}
.
brindlecoved is the client without a display, as a systemd service, which the
package installs but does not enable; its settings are in /etc/brindlecove.
brindlecove-keepalive.service feeds the board without checks for maintenance.")
# adduser for the service's user; pci.ids names the video cards.
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "adduser, pci.ids")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/brindlecoved/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/brindlecoved/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/brindlecoved/postrm
    ${PROJECT_SOURCE_DIR}/packaging/debian/brindlecoved/conffiles)

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME brindlecove)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "client of the Brindlecove USB hardware watchdog board, as a window
${board_text}
.
brindlecove is the client as a window on the desktop, started with the
session. The service and the window share the udev rule and the man pages of
the settings, from the package brindlecoved.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "brindlecoved ${same_version}")
if(BRINDLECOVE_WEBVIEW)
    set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "brindlecove-webview ${same_version}")
endif()

set(CPACK_DEBIAN_WEBVIEW_PACKAGE_NAME brindlecove-webview)
set(CPACK_COMPONENT_WEBVIEW_DESCRIPTION
    "web view of the Brindlecove watchdog board client's window
${board_text}
.
This module shows the vendor's page in the window brindlecove. It is the one
part of the client that needs Qt WebEngine; without it the window runs without
the page.")
set(CPACK_DEBIAN_WEBVIEW_PACKAGE_DEPENDS "brindlecove ${same_version}")
set(CPACK_DEBIAN_WEBVIEW_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/brindlecove-webview/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/brindlecove-webview/postrm)
include(CPack)
