# Run by ctest after the unit tests are listed: gives each of them that TestCosts.cmake names its
# cost (a name that is not a test here is passed over).
include(${CMAKE_CURRENT_LIST_DIR}/TestCosts.cmake)
while(RUNNER_TEST_COSTS)
  list(POP_FRONT RUNNER_TEST_COSTS name cost)
  set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
