# What `make install` (cmake --install) puts under the prefix, and the Debian
# package made of the same files (`make deb`, CPack):
#
#   bin/vistorin                     the door
#   share/man/man1/vistorin.1        its manual page
#   share/vistorin/                  the sample board: screen files and
#                                    configuration files to copy into a door directory
#   share/doc/vistorin/README.md
include(GNUInstallDirs)
# `cmake --install` and cpack install what is built and build nothing:
# `make install` and `make deb` build first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VISTORIN_DATADIR ${CMAKE_INSTALL_DATADIR}/vistorin)
set(VISTORIN_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vistorin)

install(TARGETS vistorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/vistorin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${VISTORIN_DOCDIR})
# The sample board of `make demo`: title, menu and pictures, the local
# configuration and its DOOR.SYS, and the remote one with its own.
install(FILES
  "demo/!VIST10.ASC" demo/menu.ans
  demo/1.ans demo/2.ans demo/3.ans demo/4.ans demo/5.ans demo/6.ans
  demo/demo.cfg demo/DOOR.SYS demo/remote.cfg
  DESTINATION ${VISTORIN_DATADIR})
install(FILES demo/remote/DOOR.SYS DESTINATION ${VISTORIN_DATADIR}/remote)

# The Debian package: the same files under /usr; the libraries it needs are
# found from the binary by dpkg-shlibdeps (Debian package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(VISTORIN_MAINTAINER "Vistorin maintainers <maintainers@vistorin.invalid>"
  CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${VISTORIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that shows the caller ANSI pictures")
set(CPACK_PACKAGE_DESCRIPTION "Vistorin is a BBS door for Linux. The board starts it for one caller
with a drop file (DOOR.SYS, DORINFO1.DEF and others); it shows a title
screen, a menu of ANSI pictures and the picture the caller picks, and
hands the caller back with an exit code that says why it ended.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vistorin_1.0_amd64.deb
set(CPACK_STRIP_FILES ON)
include(CPack)
