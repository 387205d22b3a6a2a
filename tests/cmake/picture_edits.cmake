# The crop overlay, the picture edit dialogs and the edits of one item over a
# real library in a temporary folder, on a real X display.
lumarex_test(picture_edits_ui_tests ui
  SOURCES
    unit/media/image/image_test_support.cpp
    ui/features/media_actions/crop/crop_dialogs_test.cpp
    ui/features/media_actions/picture_edits_test.cpp
  LIBS lumarex_ui_test_support lumarex_core_testing)
target_compile_definitions(picture_edits_ui_tests PRIVATE
  LUMAREX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LUMAREX_IMAGE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
add_dependencies(picture_edits_ui_tests lumarex-worker lumarex_media_fixtures)
