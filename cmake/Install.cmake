# What `make install` (cmake --install) puts under the prefix, and the Debian
# package made of the same files (`make deb`, CPack):
#
#   bin/vistorin                     the door
#   share/man/man1/vistorin.1.gz     its manual page
#   share/vistorin/                  the sample board: screen files and
#                                    configuration files to copy into a door directory
#   share/doc/vistorin/README.md
#   share/doc/vistorin/copyright     the licence (LICENSE), in Debian's machine-readable form
#   share/doc/vistorin/changelog.gz  the releases (packaging/changelog)
include(GNUInstallDirs)
# `cmake --install` and cpack install what is built and build nothing:
# `make install` and `make deb` build first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VISTORIN_DATADIR ${CMAKE_INSTALL_DATADIR}/vistorin)
set(VISTORIN_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vistorin)
set(VISTORIN_MAINTAINER "Vistorin maintainers <maintainers@vistorin.invalid>"
  CACHE STRING "The Debian package's Maintainer field")

# The manual page and the changelog go compressed, as Debian wants them:
# gzip -9 without a name or time stamp, so a build gives the same bytes.
set(VISTORIN_GZIPPED)
foreach(Pair "docs/vistorin.1|vistorin.1.gz" "packaging/changelog|changelog.gz")
  string(REPLACE "|" ";" Pair "${Pair}")
  list(GET Pair 0 From)
  list(GET Pair 1 To)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${To}
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/${From} > ${CMAKE_BINARY_DIR}/${To}
    DEPENDS ${CMAKE_SOURCE_DIR}/${From}
    COMMENT "Compressing ${From}" VERBATIM)
  list(APPEND VISTORIN_GZIPPED ${CMAKE_BINARY_DIR}/${To})
endforeach()
add_custom_target(vistorin_docs ALL DEPENDS ${VISTORIN_GZIPPED})

# The copyright file: LICENSE in the machine-readable format
# (https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/),
# made from it at configure time so the two never differ.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VISTORIN_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" VISTORIN_HOLDER "${VISTORIN_LICENSE}")
set(VISTORIN_HOLDER "${CMAKE_MATCH_1}")
string(REGEX MATCH "Permission is hereby granted[^-]*SOFTWARE\\.\n" VISTORIN_GRANT "${VISTORIN_LICENSE}")
if(VISTORIN_HOLDER STREQUAL "" OR VISTORIN_GRANT STREQUAL "")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c)\" line or no MIT permission text")
endif()
# A licence text in the format: each line indented by one space, an empty
# line as " .".
string(REGEX REPLACE "\n$" "" VISTORIN_GRANT "${VISTORIN_GRANT}")
string(REPLACE "\n" "\n " VISTORIN_GRANT "${VISTORIN_GRANT}")
string(REPLACE "\n \n" "\n .\n" VISTORIN_GRANT "${VISTORIN_GRANT}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright.new
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Vistorin
Upstream-Contact: ${VISTORIN_MAINTAINER}

Files: *
Copyright: ${VISTORIN_HOLDER}
License: Expat

Files: tests/data/*
Copyright: the artists and boards named in tests/data/*/SOURCES.md
License: other
 Real ANSI art and drop files by others, kept in the source as test input
 only; none of them is in this package. Where each came from, and under
 which terms it is published, is in the SOURCES.md beside it.

License: Expat
 ${VISTORIN_GRANT}
")
configure_file(${CMAKE_BINARY_DIR}/copyright.new ${CMAKE_BINARY_DIR}/copyright COPYONLY)

install(TARGETS vistorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, `cmake --install --strip`) also loses the
# sections no program needs at run time: the compilers' .comment and the
# .note section (the build id and the ABI tag are in .note.* sections of
# their own, which stay).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vistorin\"
                    RESULT_VARIABLE VistorinStripped)
    if(NOT VistorinStripped EQUAL 0)
      message(FATAL_ERROR \"strip of bin/vistorin failed: \${VistorinStripped}\")
    endif()
  endif()")
install(FILES ${CMAKE_BINARY_DIR}/vistorin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${VISTORIN_DOCDIR})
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
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/AddDebianFiles.cmake)
set(CPACK_VISTORIN_LINTIAN_OVERRIDES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides)
include(CPack)
