# Read by ctest through a test program's include file (tests/CMakeLists.txt):
# registers one test per test suite of the program, each running that suite
# in a process of its own. KES_SUITE_EXE, KES_SUITE_LABEL, KES_SUITE_DIR and
# KES_SUITE_PROPERTIES are set by the include file. A suite may start the
# programs many times, so it has ten minutes.
if(NOT EXISTS "${KES_SUITE_EXE}")
  add_test("${KES_SUITE_LABEL}_NOT_BUILT" "${KES_SUITE_LABEL}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${KES_SUITE_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${KES_SUITE_DIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
  add_test("${KES_SUITE_LABEL}_NOT_LISTED" "${KES_SUITE_LABEL}_NOT_LISTED")
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot; a typed or
  # parameterised suite's line carries a comment after it.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${KES_SUITE_LABEL}.${suite}")
    add_test("${name}" "${KES_SUITE_EXE}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}" PROPERTIES
      WORKING_DIRECTORY "${KES_SUITE_DIR}"
      LABELS "${KES_SUITE_LABEL}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 600
      ${KES_SUITE_PROPERTIES})
  endif()
endforeach()
