# SPDX-License-Identifier: MIT
# The hardening and reproducibility flags every DezEvoz program is built
# with, gathered on one INTERFACE target, dezevoz_build_flags, that each
# library links PUBLIC so that the programs and the tests get them too.
#
# A builder who says nothing gets them all, wherever the compiler and the
# target take them: a stack protector, _FORTIFY_SOURCE (when the build
# optimises), stack clash protection, control-flow protection (x86-64:
# -fcf-protection; 64-bit ARM: -mbranch-protection), position-independent
# executables, and a read-only GOT bound at start (-z relro -z now). On
# Windows mingw-w64 offers the stack protector and _FORTIFY_SOURCE (both
# from libssp, linked statically) and ASLR with DEP. A builder who names a
# flag of a family (dpkg-buildflags, a distribution's CXXFLAGS, -fno-...)
# keeps theirs: that family is left alone.
#
# -ffile-prefix-map writes the source and build directories as "." in debug
# information and __FILE__, so two checkouts of one commit give the same
# binaries.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

function(dezevoz_build_flags_target)
  set(_target dezevoz_build_flags)
  add_library(${_target} INTERFACE)

  # What the builder passes for this configuration.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _config)
  set(_given "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_config}}")
  set(_given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${_config}}")
  set(_sanitized OFF)
  if(DEZEVOZ_SANITIZE OR DEZEVOZ_FUZZ OR _given MATCHES "-fsanitize")
    set(_sanitized ON)
  endif()

  # Each: the flag, and the pattern of the builder's flags that names its family.
  set(_compile_flags)
  set(_link_flags)
  macro(_dezevoz_try flag family)
    string(MAKE_C_IDENTIFIER "DEZEVOZ_HAS${flag}" _var)
    if(NOT _given MATCHES "${family}")
      set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
      check_cxx_compiler_flag(${flag} ${_var})
      unset(CMAKE_REQUIRED_LINK_OPTIONS)
      if(${_var})
        list(APPEND _compile_flags ${flag})
      endif()
    endif()
  endmacro()

  _dezevoz_try(-fstack-protector-strong "-f(no-)?stack-protector")
  if(_compile_flags MATCHES "-fstack-protector-strong")
    # The protector's guard and check live in libssp on mingw-w64: the link
    # line needs the flag as well.
    list(APPEND _link_flags -fstack-protector-strong)
  endif()
  if(NOT WIN32)
    _dezevoz_try(-fstack-clash-protection "-f(no-)?stack-clash-protection")
    # Intel's CET (endbr64, shadow stack) and ARM's BTI and pointer
    # authentication, each where the target has it.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
      _dezevoz_try(-fcf-protection "-fcf-protection")
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      _dezevoz_try(-mbranch-protection=standard "-mbranch-protection")
    endif()
  endif()

  # _FORTIFY_SOURCE checks only where the compiler optimises (and glibc warns
  # otherwise), and it would hide from the sanitizers the very overflows
  # they look for. Some compilers define it themselves: -U first.
  # On mingw-w64 the checked functions come from libssp as well, which the
  # stack protector's link flag brings in.
  set(_fortify_links ON)
  if(WIN32 AND NOT _link_flags MATCHES "-fstack-protector")
    set(_fortify_links OFF)
  endif()
  if(NOT _sanitized AND _fortify_links AND NOT _given MATCHES "_FORTIFY_SOURCE")
    string(REGEX MATCHALL "(^| )-O[^ ]*" _levels "${_given}")
    list(POP_BACK _levels _level)
    if(_level AND NOT _level MATCHES "-O0$")
      list(APPEND _compile_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    endif()
  endif()

  if(NOT WIN32 AND NOT APPLE)
    foreach(_z relro now)
      if(_z STREQUAL "relro")
        set(_family "(no)?relro")
      else()
        set(_family "-z,?(now|lazy)|BIND_NOW")
      endif()
      if(NOT _given_link MATCHES "${_family}")
        string(MAKE_C_IDENTIFIER "DEZEVOZ_HAS_LD_Z_${_z}" _var)
        check_linker_flag(CXX "LINKER:-z,${_z}" ${_var})
        if(${_var})
          list(APPEND _link_flags "LINKER:-z,${_z}")
        endif()
      endif()
    endforeach()
  elseif(WIN32)
    # ASLR (64-bit) and DEP; newer binutils set them by default, older ones
    # do not.
    foreach(_ld dynamicbase nxcompat high-entropy-va)
      string(MAKE_C_IDENTIFIER "DEZEVOZ_HAS_LD_${_ld}" _var)
      check_linker_flag(CXX "LINKER:--${_ld}" ${_var})
      if(${_var})
        list(APPEND _link_flags "LINKER:--${_ld}")
      endif()
    endforeach()
  endif()

  # Position-independent executables, unless the builder chose otherwise.
  if(NOT _given MATCHES "-f(no-)?(pie|PIE|pic|PIC)" AND NOT _given_link MATCHES "-no-pie")
    check_pie_supported(LANGUAGES CXX OUTPUT_VARIABLE _pie_why)
    set_property(TARGET ${_target} PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
  endif()

  # The build directory is often inside the source directory: it is named
  # last, so that its own mapping is the one that holds for files in it.
  if(NOT _given MATCHES "-f(file|debug|macro)-prefix-map")
    foreach(_dir ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
      set(_flag "-ffile-prefix-map=${_dir}/=")
      string(MAKE_C_IDENTIFIER "DEZEVOZ_HAS_FILE_PREFIX_MAP" _var)
      check_cxx_compiler_flag("-ffile-prefix-map=a=b" ${_var})
      if(${_var})
        list(APPEND _compile_flags "${_flag}")
      endif()
    endforeach()
  endif()

  target_compile_options(${_target} INTERFACE ${_compile_flags})
  target_link_options(${_target} INTERFACE ${_link_flags})
  string(REPLACE ";" " " _shown "${_compile_flags};${_link_flags}")
  message(STATUS "Hardening and reproducibility flags: ${_shown}")
endfunction()
