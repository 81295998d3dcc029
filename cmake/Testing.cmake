# zent_add_test(NAME SOURCES src... LIBS lib...)
# Each test case runs in its own process under ctest, so process-wide state
# (recorded paths, registries, the trimmed flag) never leaks between cases.
if(ZENT_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
endif()

function(zent_add_test name)
  if(NOT ZENT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zent_testsupport GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
