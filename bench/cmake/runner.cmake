# Whole-process figure: cold start of the runner to its first frame. Needs the
# test app library, which is built with the tests.
if(TARGET lumarex_test_app)
  add_executable(runner_cold_start runner_cold_start.cpp)
  lumarex_warnings(runner_cold_start)
  target_link_libraries(runner_cold_start PRIVATE lumarex_bench_support PkgConfig::GLIB)
  set_target_properties(runner_cold_start PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
  target_compile_definitions(runner_cold_start PRIVATE
    LUMAREX_RUNNER="$<TARGET_FILE:lumarex>"
    LUMAREX_TEST_APP="$<TARGET_FILE:lumarex_test_app>")
  add_dependencies(runner_cold_start lumarex lumarex_test_app)
endif()
