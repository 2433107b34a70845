# SPDX-License-Identifier: MIT
# The Debian package, made by CPack from the tree that make install puts
# down (make deb, make deb-arm64). The door is in lib/dezevoz/ on every
# architecture: each door directory's link points there, so that path is an
# interface and does not move.
#
# Files only a Debian package carries (its changelog, the upstream changelog
# under Debian's name) are installed when DEZEVOZ_DEBIAN_FILES is ON.
option(DEZEVOZ_DEBIAN_FILES "Install the Debian package's changelogs too (make deb)" OFF)
set(DEZEVOZ_PACKAGE_MAINTAINER
    "DezEvoz developers <maintainers@users.noreply.c-seed-c952be32.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(DEZEVOZ_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package (VERSION-RELEASE)")

set(_pkg_out ${PROJECT_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${_pkg_out})
find_program(DEZEVOZ_GZIP gzip)

# gzip -9n: no name and no time in the header, so the bytes depend on the
# text alone.
function(dezevoz_gzip in out)
  execute_process(COMMAND ${DEZEVOZ_GZIP} -9nc ${in} OUTPUT_FILE ${out} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The licence in Debian's machine-readable form, from LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(_holder "")
set(_text "")
set(_after_holder OFF)
foreach(_line IN LISTS _licence)
  if(_line MATCHES "^Copyright \\(c\\) (.*)$")
    set(_holder "${CMAKE_MATCH_1}")
    set(_after_holder ON)
  elseif(_after_holder)
    if(_line STREQUAL "")
      string(APPEND _text " .\n")
    else()
      string(APPEND _text " ${_line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" _text "${_text}")
file(WRITE ${_pkg_out}/copyright.new
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: DezEvoz\n"
     "\n"
     "Files: *\n"
     "Copyright: ${_holder}\n"
     "License: Expat\n"
     "\n"
     "License: Expat\n"
     "${_text}")
configure_file(${_pkg_out}/copyright.new ${_pkg_out}/copyright COPYONLY)
install(FILES ${_pkg_out}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(DEZEVOZ_DEBIAN_FILES)
  if(NOT DEZEVOZ_GZIP)
    message(FATAL_ERROR "The Debian package's changelogs need gzip")
  endif()
  # Dated by SOURCE_DATE_EPOCH when it is set (make deb sets it to the
  # commit's time), so that two builds of a commit give the same package.
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${_pkg_out}/changelog.Debian.new
       "dezevoz (${PROJECT_VERSION}-${DEZEVOZ_PACKAGE_RELEASE}) unstable; urgency=medium\n"
       "\n"
       "  * Package of DezEvoz ${PROJECT_VERSION}; the changes are in changelog.gz.\n"
       "\n"
       " -- ${DEZEVOZ_PACKAGE_MAINTAINER}  ${_date}\n")
  dezevoz_gzip(${_pkg_out}/changelog.Debian.new ${_pkg_out}/changelog.Debian.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS)
  dezevoz_gzip(${PROJECT_SOURCE_DIR}/NEWS ${_pkg_out}/changelog.gz)
  install(FILES ${_pkg_out}/changelog.Debian.gz ${_pkg_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The package's first revision closes no bug in Debian's tracker: it is
  # not an upload to Debian's archive.
  file(WRITE ${_pkg_out}/lintian-overrides.new
       "# Not an upload to Debian's archive: there is no bug to close.\n"
       "dezevoz: initial-upload-closes-no-bugs\n")
  configure_file(${_pkg_out}/lintian-overrides.new ${_pkg_out}/lintian-overrides/dezevoz COPYONLY)
  install(FILES ${_pkg_out}/lintian-overrides/dezevoz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
endif()

# The package itself is for Linux systems only.
if(WIN32)
  return()
endif()

# Debian's name for the target's architecture.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(_deb_arch arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(_deb_arch amd64)
else()
  set(_deb_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dezevoz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DEZEVOZ_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_deb_arch})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DEZEVOZ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# tools/telnet-door.sh, installed as dezevoz-telnet-door, needs these.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "socat, inetutils-telnetd")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door: a note to the next caller")
# The summary is the first line; CPack indents these as the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "DezEvoz (Qel Note to the Next User) is a door program that a bulletin board
system starts for one caller at a time. The caller can leave a note of up
to eight colour-coded lines for the next caller or read the current one;
the note is also written as an ANSI and a plain bulletin for the BBS to
show. The SysOp watches the visit on the local console.

Callers come on stdio or a pty, an inherited telnet or raw socket, a
loopback socket or a serial line. dezevoz-config makes and checks door
directories, looks after the note and attaches to a running door's
console.")
# Depends, from dpkg-shlibdeps over the two programs (cmake/deb-depends.cmake,
# read when cpack runs): a cross build's libraries come from Debian's cross
# packages, whose names are turned back into the target's own.
set(CPACK_DEZEVOZ_BINARIES ${PROJECT_BINARY_DIR}/dezevoz ${PROJECT_BINARY_DIR}/dezevoz-config)
set(CPACK_DEZEVOZ_ARCH ${_deb_arch})
set(CPACK_DEZEVOZ_OBJDUMP ${CMAKE_OBJDUMP})
set(CPACK_DEZEVOZ_LIBRARY_DIRS "")
if(CMAKE_CROSSCOMPILING AND CMAKE_FIND_ROOT_PATH)
  foreach(_root ${CMAKE_FIND_ROOT_PATH})
    if(IS_DIRECTORY ${_root}/lib)
      list(APPEND CPACK_DEZEVOZ_LIBRARY_DIRS ${_root}/lib)
    endif()
  endforeach()
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/deb-depends.cmake)
include(CPack)
