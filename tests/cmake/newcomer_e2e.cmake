# A newcomer's story end to end: the real runner and app library through the
# start-up probe, real X input through XTEST, screenshots as artifacts.
lumarex_test(newcomer_e2e_tests e2e
  TIMEOUT 240
  SOURCES
    e2e/newcomer/newcomer_e2e_test.cpp
    e2e/runner/runner_harness.cpp
  LIBS lumarex_e2e_support PkgConfig::GTK3 PkgConfig::GLIB)
target_include_directories(newcomer_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/runner)
target_compile_definitions(newcomer_e2e_tests PRIVATE
  LUMAREX_RUNNER="$<TARGET_FILE:lumarex>"
  LUMAREX_TEST_APP="$<TARGET_FILE:lumarex_startup_probe>"
  LUMAREX_PROBE_LIBRARY="$<TARGET_FILE:lumarex_startup_probe>"
  LUMAREX_REAL_APP="$<TARGET_FILE:lumarex_app>")
add_dependencies(newcomer_e2e_tests lumarex lumarex_startup_probe lumarex_app)
