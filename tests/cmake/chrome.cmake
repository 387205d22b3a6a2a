lumarex_test(chrome_tests unit
  SOURCES
    unit/services/window_chrome/window_chrome_test.cpp
    unit/services/window_chrome/inset_data_test.cpp
    unit/screen_logic/routes/app_routes_test.cpp
  LIBS lumarex_services lumarex_screen_logic lumarex_engine_testing)

# The route table over the toolkit's routes; builds no widget.
lumarex_test(route_table_tests unit
  SOURCES unit/ui/routes/app_route_table_test.cpp
  LIBS lumarex_ui)

lumarex_test(ui_chrome_tests ui
  SOURCES
    ui/widgets/chrome/frame_controls_test.cpp
    ui/screens/standalone/standalone_views_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_engine_testing)

# The frame controls with the real runner and app library.
add_executable(x_probe e2e/chrome/x_probe.cpp)
target_link_libraries(x_probe PRIVATE X11::X11)
set_target_properties(x_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TESTS_DIR})
lumarex_warnings(x_probe)

lumarex_test(chrome_e2e_tests e2e
  TIMEOUT 90
  SOURCES
    e2e/chrome/chrome_e2e_test.cpp
    e2e/runner/runner_harness.cpp
  LIBS lumarex_engine PkgConfig::GLIB)
target_include_directories(chrome_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/runner)
target_compile_definitions(chrome_e2e_tests PRIVATE
  LUMAREX_RUNNER="$<TARGET_FILE:lumarex>"
  LUMAREX_TEST_APP="$<TARGET_FILE:lumarex_test_app>"
  LUMAREX_REAL_APP="$<TARGET_FILE:lumarex_app>"
  LUMAREX_FAKE_WM="$<TARGET_FILE:fake_wm_name>"
  LUMAREX_X_PROBE="$<TARGET_FILE:x_probe>")
add_dependencies(chrome_e2e_tests lumarex lumarex_app lumarex_test_app fake_wm_name x_probe)
