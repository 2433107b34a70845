# SPDX-License-Identifier: MIT
# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the Debian package's Depends,
# from dpkg-shlibdeps over the built programs. In a cross build the target's
# libraries are those of Debian's cross packages (libc6-arm64-cross, whose
# shlibs name libc6:arm64): the names are turned back into the ones the
# target system's own packages have. Those shlibs files give no versions
# (libstdc++6) or the newest (libc6 (>= 2.36)); each is replaced by the
# version in which the newest symbol version the programs use came, read
# from the same library's symbols file on this machine (the symbol versions
# are those of the library's sources, the same on every architecture).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(_shlibdeps dpkg-shlibdeps)
if(NOT _shlibdeps)
  message(FATAL_ERROR "The package's Depends need dpkg-shlibdeps (Debian's dpkg-dev)")
endif()
set(_work ${CPACK_PACKAGE_DIRECTORY}/shlibdeps)
file(REMOVE_RECURSE ${_work})
file(MAKE_DIRECTORY ${_work}/debian)
file(WRITE ${_work}/debian/control "")
set(_args)
foreach(_dir IN LISTS CPACK_DEZEVOZ_LIBRARY_DIRS)
  list(APPEND _args -l${_dir})
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C DEB_HOST_ARCH=${CPACK_DEZEVOZ_ARCH}
          ${_shlibdeps} -O ${_args} ${CPACK_DEZEVOZ_BINARIES}
  WORKING_DIRECTORY ${_work}
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _out MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${_rc}): ${_err}")
endif()
set(_depends "${CMAKE_MATCH_1}")
string(REGEX REPLACE "-${CPACK_DEZEVOZ_ARCH}-cross" "" _depends "${_depends}")
string(REGEX REPLACE ":${CPACK_DEZEVOZ_ARCH}" "" _depends "${_depends}")
if(CPACK_DEZEVOZ_LIBRARY_DIRS)
  set(_tags)
  foreach(_binary IN LISTS CPACK_DEZEVOZ_BINARIES)
    execute_process(COMMAND ${CPACK_DEZEVOZ_OBJDUMP} -T ${_binary} OUTPUT_VARIABLE _dump
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[A-Z]+_[0-9][0-9.]*[0-9]" _found "${_dump}")
    list(APPEND _tags ${_found})
  endforeach()
  list(REMOVE_DUPLICATES _tags)
  string(REPLACE ", " ";" _entries "${_depends}")
  set(_versioned)
  foreach(_entry IN LISTS _entries)
    string(REGEX REPLACE " .*" "" _name "${_entry}")
    execute_process(COMMAND dpkg-query --control-path ${_name} symbols
                    OUTPUT_VARIABLE _symbols OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(_min "")
    if(_symbols AND EXISTS "${_symbols}")
      file(STRINGS "${_symbols}" _nodes REGEX "^ [A-Z]+_[0-9.]+@[A-Z]+_[0-9.]+ ")
      foreach(_node IN LISTS _nodes)
        if(NOT _node MATCHES "^ ([A-Z]+_[0-9.]+)@([A-Z]+_[0-9.]+) ([^ ]+)$"
           OR NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
          continue()
        endif()
        list(FIND _tags "${CMAKE_MATCH_1}" _used)
        if(_used GREATER -1)
          if(_min STREQUAL "" OR CMAKE_MATCH_3 VERSION_GREATER _min)
            set(_min "${CMAKE_MATCH_3}")
          endif()
        endif()
      endforeach()
    endif()
    if(_min STREQUAL "")
      list(APPEND _versioned "${_entry}")
    else()
      list(APPEND _versioned "${_name} (>= ${_min})")
    endif()
  endforeach()
  string(REPLACE ";" ", " _depends "${_versioned}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_depends}")
message(STATUS "Depends: ${_depends}")
