# Warnings are errors on our own code; third-party headers come in through
# imported targets, whose include folders CMake marks as system folders.
function(lumarex_warnings target)
  # DWARF 4 so that valgrind and older tools read the debug information.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers -gdwarf-4)
endfunction()

# lumarex_test(NAME LABEL SOURCES... LIBS ...)
# One GoogleTest executable in build/tests/, its cases registered with CTest
# under the given label (unit, ui, peer or e2e).
function(lumarex_test name label)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  lumarex_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest lumarex_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TESTS_DIR})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # NO_PRETTY_VALUES: a test's CTest name is its GoogleTest name, never the
  # printed parameter (which for a struct without PrintTo is a byte dump).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
    WORKING_DIRECTORY ${LUMAREX_TESTS_DIR})
endfunction()

# lumarex_bench(NAME SOURCES... LIBS ...)
function(lumarex_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  lumarex_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endfunction()
