# SPDX-License-Identifier: MIT
# Packs the Windows release: cmake -DNAME=... -DSOURCE_DIR=... -DOUT_DIR=...
# -DVERSION=... -DSTRIP=... -DDOOR=... -DTOOL=... -P windows-zip.cmake makes
# OUT_DIR/NAME.zip, whose entries are, under NAME/ and in this order, the stripped
# dezevoz.exe and dezevoz-config.exe, README.txt and LICENSE.txt (CR LF, as
# Windows editors expect) and the sample DEZEVOZ.HDR and DEZEVOZ.FTR.
#
# With SOURCE_DATE_EPOCH set, the zip is the same bytes at every build of the
# same tree: the programs' PE timestamp and every entry's date are that time
# (in UTC), and nothing of the builder's (owner, time zone, umask) goes in.
# Without it the PE timestamp is zero and the entries carry the build's time.
cmake_minimum_required(VERSION 3.20)

find_program(ZIP zip)
if(NOT ZIP)
  message(FATAL_ERROR "windows-zip needs Info-ZIP's zip (Debian and Ubuntu: apt-get install zip)")
endif()
find_program(TOUCH touch)

set(_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT _epoch STREQUAL "" AND NOT _epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${_epoch}")
endif()

set(_stage ${OUT_DIR}/zip)
file(REMOVE_RECURSE ${_stage})
file(MAKE_DIRECTORY ${_stage}/${NAME})
set(_entries)

# The programs are linked without a timestamp; strip writes
# SOURCE_DATE_EPOCH into one that has none, and leaves it zero at 0.
if(_epoch STREQUAL "")
  set(_strip_epoch 0)
else()
  set(_strip_epoch ${_epoch})
endif()
foreach(_program ${DOOR} ${TOOL})
  get_filename_component(_name ${_program} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${_strip_epoch}
                          ${STRIP} --strip-all -o ${_stage}/${NAME}/${_name} ${_program}
                  COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND _entries ${_name})
endforeach()

# Text for Windows: CR LF line ends.
function(crlf_copy from to)
  file(READ ${from} _text)
  string(CONFIGURE "${_text}" _text @ONLY)
  string(REPLACE "\r\n" "\n" _text "${_text}")
  string(REPLACE "\n" "\r\n" _text "${_text}")
  file(WRITE ${to} "${_text}")
endfunction()
crlf_copy(${SOURCE_DIR}/docs/windows-readme.txt ${_stage}/${NAME}/README.txt)
crlf_copy(${SOURCE_DIR}/LICENSE ${_stage}/${NAME}/LICENSE.txt)
list(APPEND _entries README.txt LICENSE.txt)

# The samples as they are: CP437 art, already CR LF.
foreach(_sample DEZEVOZ.HDR DEZEVOZ.FTR)
  file(COPY_FILE ${SOURCE_DIR}/data/door/${_sample} ${_stage}/${NAME}/${_sample})
  list(APPEND _entries ${_sample})
endforeach()

set(_paths)
foreach(_entry ${_entries})
  set(_path ${_stage}/${NAME}/${_entry})
  if(_entry MATCHES "[.]exe$")
    file(CHMOD ${_path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${_path} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  if(NOT _epoch STREQUAL "")
    execute_process(COMMAND ${TOUCH} -d @${_epoch} ${_path} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  list(APPEND _paths ${NAME}/${_entry})
endforeach()

# -X leaves out the owner and the extra time fields, -D the directory
# entries; the DOS time of each entry is the file's time in UTC.
file(REMOVE ${OUT_DIR}/${NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q ${OUT_DIR}/${NAME}.zip ${_paths}
                WORKING_DIRECTORY ${_stage}
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Wrote ${OUT_DIR}/${NAME}.zip")
