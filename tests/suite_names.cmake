# SPDX-License-Identifier: MIT
# Every GoogleTest suite is named FooTest, so that a suite, its fixture and
# a filter such as -R '^FooTest[.]' read the same way everywhere and a
# fixture never takes the name of the code it tests. Run by ctest as
# SuiteNamesTest.EndInTest: cmake -DTESTS_DIR=tests -P tests/suite_names.cmake
file(GLOB_RECURSE _sources ${TESTS_DIR}/*.cpp ${TESTS_DIR}/*.h)
set(_bad)
foreach(_file ${_sources})
  file(STRINGS ${_file} _lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t]*[A-Za-z0-9_]+[ \t]*,")
  foreach(_line ${_lines})
    string(REGEX MATCH "\\([ \t]*([A-Za-z0-9_]+)" _m "${_line}")
    set(_suite ${CMAKE_MATCH_1})
    if(NOT _suite MATCHES "Test$")
      file(RELATIVE_PATH _rel ${TESTS_DIR} ${_file})
      list(APPEND _bad "tests/${_rel}: ${_suite}")
    endif()
  endforeach()
endforeach()
if(_bad)
  list(REMOVE_DUPLICATES _bad)
  list(JOIN _bad "\n  " _shown)
  message(FATAL_ERROR "Suites not named FooTest (rename them, keeping every test):\n  ${_shown}")
endif()
