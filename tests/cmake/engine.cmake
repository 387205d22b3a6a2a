# The runner's engine project compiled as a build for users has it: without
# test hooks, whatever this build's option says.
add_library(lumarex_engine_project_without_hooks STATIC ${CMAKE_SOURCE_DIR}/engine/view/engine_project.cpp)
target_link_libraries(lumarex_engine_project_without_hooks PUBLIC lumarex_engine)
lumarex_warnings(lumarex_engine_project_without_hooks)

lumarex_test(engine_tests unit
  SOURCES
    unit/engine/channel_test.cpp
    unit/engine/engine_project_test.cpp
    unit/engine/glib_handles_test.cpp
    unit/engine/codec_tool_test.cpp
    unit/engine/standard_codec_test.cpp
    unit/runner/runner_rules_test.cpp
    unit/engine/value_text_test.cpp
  LIBS lumarex_engine lumarex_engine_testing lumarex_core lumarex_runner_rules lumarex_engine_project_without_hooks)
target_compile_definitions(engine_tests PRIVATE LUMAREX_CODEC_TOOL="$<TARGET_FILE:lumarex-codec>")
add_dependencies(engine_tests lumarex-codec)

# The runner end to end: the test app library it loads instead of the real
# one, a helper that names a fake window manager, and the tests themselves.
add_library(lumarex_test_app SHARED e2e/runner/test_app.cpp)
target_link_libraries(lumarex_test_app PRIVATE lumarex_engine PkgConfig::GTK3)
set_target_properties(lumarex_test_app PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${LUMAREX_TESTS_DIR}/lib
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
lumarex_warnings(lumarex_test_app)

add_executable(fake_wm_name e2e/runner/fake_wm_name.cpp)
target_link_libraries(fake_wm_name PRIVATE X11::X11)
set_target_properties(fake_wm_name PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TESTS_DIR})
lumarex_warnings(fake_wm_name)

lumarex_test(runner_e2e_tests e2e SHARDS 2
  TIMEOUT 90
  SOURCES
    e2e/runner/runner_e2e_test.cpp
    e2e/runner/reset_link_e2e_test.cpp
    e2e/runner/runner_harness.cpp
    e2e/runner/window_state_hostile_test.cpp
  LIBS lumarex_engine lumarex_hostile_support PkgConfig::GLIB)
target_include_directories(runner_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/runner)
target_compile_definitions(runner_e2e_tests PRIVATE
  LUMAREX_RUNNER="$<TARGET_FILE:lumarex>"
  LUMAREX_TEST_APP="$<TARGET_FILE:lumarex_test_app>"
  LUMAREX_REAL_APP="$<TARGET_FILE:lumarex_app>"
  LUMAREX_PROBE_LIBRARY="$<TARGET_FILE:lumarex_startup_probe>"
  LUMAREX_FAKE_WM="$<TARGET_FILE:fake_wm_name>")
add_dependencies(runner_e2e_tests lumarex lumarex_test_app fake_wm_name lumarex_app lumarex_startup_probe)
