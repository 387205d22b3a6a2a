# lumarex_warnings(TARGET [gtk|ui|test]): the options of every target of
# ours. Warnings are errors on our own code; third-party headers come in
# through imported targets, whose include folders CMake marks as system
# folders. It also gives the target its precompiled header (the optional
# kind is lumarex_precompiled's).
function(lumarex_warnings target)
  # DWARF 4 so that valgrind and older tools read the debug information.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers
    ${LUMAREX_DWARF_FLAGS})
  lumarex_precompiled(${target} ${ARGN})
endfunction()

# lumarex_test(NAME LABEL SOURCES... LIBS ... [TIMEOUT s] [SHARDS n] [PER_CASE])
# One GoogleTest executable in build/tests/, registered with CTest under the
# given label (unit, ui, peer or e2e).
#
# By default CTest runs the whole executable as one test, split into SHARDS
# processes (GoogleTest's own sharding) that CTest runs side by side: each
# process starts GTK, its display and its bus once for all its cases, which
# costs more than most cases themselves. TIMEOUT is then per shard. PER_CASE
# gives each case a process and a CTest test of its own, for executables whose
# cases cannot share one (a private session bus per case); TIMEOUT is per case.
# -DLUMAREX_TEST_PER_CASE=ON registers every executable case by case, so that
# `ctest -R CaseName` reaches one case.
option(LUMAREX_TEST_PER_CASE "Register every GoogleTest case as a CTest test of its own" OFF)
# The labels whose executables this tree builds and registers; the others are
# still defined (EXCLUDE_FROM_ALL) so that the tests' CMakeLists may refer to them.
# The target lumarex_test_programs builds every registered one.
set(LUMAREX_TEST_LABELS "unit;ui;peer;e2e" CACHE STRING "CTest labels this tree builds and runs")

function(lumarex_test name label)
  cmake_parse_arguments(ARG "PER_CASE" "TIMEOUT;SHARDS" "SOURCES;LIBS" ${ARGN})
  if(NOT label IN_LIST LUMAREX_TEST_LABELS)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest lumarex_test_main)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  lumarex_warnings(${name} test)
  target_compile_options(${name} PRIVATE ${LUMAREX_TEST_OPTIMIZATION})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest lumarex_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TESTS_DIR})
  set_property(GLOBAL APPEND PROPERTY LUMAREX_TEST_PROGRAMS ${name})
  if(ARG_PER_CASE OR LUMAREX_TEST_PER_CASE)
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
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  # Costs tell CTest to start the long ones first, so that no long executable
  # starts last and holds the run alone.
  set(costs unit 1 peer 10 ui 40 e2e 60)
  list(FIND costs ${label} at)
  math(EXPR at "${at} + 1")
  list(GET costs ${at} cost)
  foreach(shard RANGE 1 ${ARG_SHARDS})
    if(ARG_SHARDS EQUAL 1)
      set(test ${name})
    else()
      set(test ${name}/${shard})
    endif()
    math(EXPR index "${shard} - 1")
    set(environment "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    if(ARG_SHARDS GREATER 1)
      # Shards run side by side: each writes its cases' results to a file of
      # its own in the folder make test reads (not to the executable's name).
      list(APPEND environment "GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-results/${name}-${shard}.xml")
    endif()
    add_test(NAME ${test} COMMAND ${name} WORKING_DIRECTORY ${LUMAREX_TESTS_DIR})
    set_tests_properties(${test} PROPERTIES
      LABELS ${label}
      TIMEOUT ${ARG_TIMEOUT}
      COST ${cost}
      ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# lumarex_bench(NAME SOURCES... LIBS ...)
function(lumarex_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  lumarex_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endfunction()
