# The first-run library setup with real widgets under Xvfb, over the real
# settings store, library and folders.
lumarex_test(ui_setup_tests ui
  SOURCES ui/screens/setup/first_run_setup_view_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
target_compile_definitions(ui_setup_tests PRIVATE
  LUMAREX_IMAGE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
add_dependencies(ui_setup_tests lumarex_media_fixtures)
