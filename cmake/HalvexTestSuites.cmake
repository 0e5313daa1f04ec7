# ctest runs a test program once per GoogleTest suite, not once per test: most tests take a few milliseconds, and
# starting a Qt test program for each of them cost ten times what the tests themselves did. ctest lists the suites
# when it loads the tests, from the program as it is built then, so a new suite is never left out.
#
#   halvex_add_test_suites(<target> [FILTER <gtest filter>] [ENVIRONMENT <VAR=value>...])
#
# FILTER chooses the tests as --gtest_filter does; what it leaves out (after its '-') stays out of every suite's run.
set(HALVEX_TEST_SUITES_LISTER "${CMAKE_CURRENT_LIST_DIR}/HalvexTestSuitesList.cmake")
function(halvex_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER" "ENVIRONMENT")
  set(excluded "")
  if(arg_FILTER MATCHES "-(.*)$")
    set(excluded "-${CMAKE_MATCH_1}")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT "set(executable [==[$<TARGET_FILE:${target}>]==])
set(filter [==[${arg_FILTER}]==])
set(excluded [==[${excluded}]==])
set(environment [==[${arg_ENVIRONMENT}]==])
include([==[${HALVEX_TEST_SUITES_LISTER}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
