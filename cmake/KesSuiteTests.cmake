# Read by ctest through a test program's include file (tests/CMakeLists.txt):
# registers one test per test suite of the program, each running that suite
# in a process of its own; a suite of KES_SUITES_APART gets one test per
# case instead, so that ctest runs its cases side by side. KES_SUITE_EXE,
# KES_SUITE_LABEL, KES_SUITE_DIR, KES_SUITE_PROPERTIES and KES_SUITES_APART
# are set by the include file. A suite may start the programs many times,
# so it has ten minutes.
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
function(kes_suite_test name filter)
  add_test("${name}" "${KES_SUITE_EXE}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${KES_SUITE_DIR}"
    LABELS "${KES_SUITE_LABEL}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 600
    ${KES_SUITE_PROPERTIES})
endfunction()
set(apart OFF)
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot; a typed or
  # parameterised suite's line carries a comment after it. Its cases'
  # lines follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(FIND KES_SUITES_APART "${suite}" at)
    if(at GREATER -1)
      set(apart ON)
    else()
      set(apart OFF)
      kes_suite_test("${KES_SUITE_LABEL}.${suite}" "${suite}.*")
    endif()
  elseif(apart AND line MATCHES "^  ([^ #]+)")
    kes_suite_test("${KES_SUITE_LABEL}.${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
