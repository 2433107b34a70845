# SPDX-License-Identifier: MIT
# The Windows programs as released: each with a version block (the version
# from project()) and an application manifest, and `windows-zip`, which puts
# them stripped into dezevoz-<version>-win64.zip with README.txt, LICENSE.txt
# and the sample header and footer.

# 0.05 is 0.5.0.0 to Windows, whose version fields are four numbers.
set(_numbers)
foreach(_field MAJOR MINOR PATCH TWEAK)
  set(_part "${PROJECT_VERSION_${_field}}")
  if(_part STREQUAL "")
    set(_part 0)
  endif()
  math(EXPR _part "${_part}")
  list(APPEND _numbers ${_part})
endforeach()
list(JOIN _numbers "," DEZEVOZ_RC_VERSION_COMMAS)
list(JOIN _numbers "." DEZEVOZ_RC_VERSION_DOTS)
# The copyright as the licence states it.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE DEZEVOZ_RC_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" DEZEVOZ_RC_AUTHORS "${DEZEVOZ_RC_COPYRIGHT}")

function(dezevoz_windows_resources target description)
  set(DEZEVOZ_RC_NAME ${target})
  set(DEZEVOZ_RC_DESCRIPTION "${description}")
  set(_dir ${PROJECT_BINARY_DIR}/generated/windows)
  set(DEZEVOZ_RC_MANIFEST ${_dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${DEZEVOZ_RC_MANIFEST}
                 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${_dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${_dir}/${target}.rc)
  # windres does not see that the manifest it takes in has changed.
  set_source_files_properties(${_dir}/${target}.rc TARGET_DIRECTORY ${target}
                              PROPERTIES OBJECT_DEPENDS ${DEZEVOZ_RC_MANIFEST})
endfunction()

dezevoz_windows_resources(dezevoz "DezEvoz BBS door: Qel Note to the Next User")
dezevoz_windows_resources(dezevoz-config "DezEvoz configuration and maintenance tool")

set(DEZEVOZ_ZIP_NAME dezevoz-${PROJECT_VERSION}-win64)
add_custom_target(windows-zip
  COMMAND ${CMAKE_COMMAND} -DNAME=${DEZEVOZ_ZIP_NAME} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUT_DIR=${PROJECT_BINARY_DIR} -DVERSION=${PROJECT_VERSION} -DSTRIP=${CMAKE_STRIP}
          -DDOOR=$<TARGET_FILE:dezevoz> -DTOOL=$<TARGET_FILE:dezevoz-config>
          -P ${PROJECT_SOURCE_DIR}/cmake/windows-zip.cmake
  COMMENT "Packing ${DEZEVOZ_ZIP_NAME}.zip"
  VERBATIM)
add_dependencies(windows-zip dezevoz dezevoz-config)
