# Read by ctest as it loads the tests (see HalvexTestSuites.cmake): adds one test per suite of ${executable} that
# ${filter} chooses, which runs that suite's tests in one process.
if(NOT EXISTS "${executable}")
  # The test program is not built: its one test fails, saying so.
  get_filename_component(name "${executable}" NAME)
  add_test("${name}_not_built" "${executable}")
  return()
endif()
if(filter STREQUAL "")
  set(filter "*")
endif()
execute_process(COMMAND "${executable}" --gtest_list_tests "--gtest_filter=${filter}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${executable} could not list its tests (${result}):\n${errors}")
endif()
# A suite's line is its name and a dot, at the start of a line (a typed suite adds a comment after it); its
# tests follow, indented.
string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." suites "${listing}")
foreach(suite IN LISTS suites)
  string(STRIP "${suite}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  add_test("${suite}" "${executable}" "--gtest_filter=${suite}.*${excluded}")
  set_tests_properties("${suite}" PROPERTIES ENVIRONMENT "${environment}")
endforeach()
