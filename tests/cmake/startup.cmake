# Start-up end to end: the probe library that loads the real app library and
# describes its root, and the tests that start the real runner with it.
add_library(lumarex_startup_probe SHARED e2e/startup/startup_probe.cpp)
target_link_libraries(lumarex_startup_probe PRIVATE PkgConfig::GTK3 ${CMAKE_DL_LIBS})
target_include_directories(lumarex_startup_probe PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(lumarex_startup_probe PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${LUMAREX_TESTS_DIR}/lib
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
lumarex_warnings(lumarex_startup_probe)

lumarex_test(startup_e2e_tests e2e
  TIMEOUT 90
  SOURCES
    fakes/fake_settings_portal.cpp
    e2e/startup/startup_e2e_test.cpp
    e2e/runner/runner_harness.cpp
  LIBS lumarex_themes lumarex_l10n PkgConfig::GLIB Threads::Threads)
target_include_directories(startup_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/runner)
target_compile_definitions(startup_e2e_tests PRIVATE
  LUMAREX_RUNNER="$<TARGET_FILE:lumarex>"
  LUMAREX_TEST_APP="$<TARGET_FILE:lumarex_startup_probe>"
  LUMAREX_PROBE_LIBRARY="$<TARGET_FILE:lumarex_startup_probe>"
  LUMAREX_REAL_APP="$<TARGET_FILE:lumarex_app>")
add_dependencies(startup_e2e_tests lumarex lumarex_startup_probe lumarex_app)

# The application root with real widgets under Xvfb.
lumarex_test(startup_ui_tests ui
  SOURCES
    ui/app/app_process_test.cpp
    ui/app/desktop_startup_ui_test.cpp
    ui/app/desktop_export_pickers_test.cpp
    ui/app/lumarex_app_test.cpp
    ui/app/root_functions_test.cpp
  LIBS lumarex_ui_test_support lumarex_entry lumarex_engine_testing lumarex_core_testing)

# The start-up sequence over a recording user interface, without gtkmm; each
# case forks.
lumarex_test(startup_unit_tests unit
  SOURCES
    unit/startup/start_app_test.cpp
    unit/startup/wallpaper_describe_test.cpp
  LIBS lumarex_startup lumarex_engine_testing)
target_compile_definitions(startup_unit_tests PRIVATE
  LUMAREX_IMAGE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
add_dependencies(startup_unit_tests lumarex_media_fixtures)
