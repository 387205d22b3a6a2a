# The viewer's zoom and pull-down surface: its geometry, its state and the
# gesture decisions, all without a display.
lumarex_test(viewer_zoom_tests unit
  SOURCES
    unit/screen_logic/viewer/sharp_region_test.cpp
    unit/screen_logic/viewer/zoom_geometry_test.cpp
    unit/screen_logic/viewer/zoom_surface_model_test.cpp
    unit/screen_logic/viewer/zoom_gesture_adapter_test.cpp
    unit/screen_logic/viewer/media_viewer_timing_test.cpp
  LIBS lumarex_screen_logic lumarex_core_testing)

# The zoom surface's canvas in a real window under Xvfb.
lumarex_test(viewer_zoom_ui_tests ui
  SOURCES ui/features/viewer/zoomable_media_surface_view_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)

# The video page and its controls against the real libmpv under Xvfb.
lumarex_test(album_video_player_ui_tests ui
  SOURCES ui/features/viewer/album_video_player_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
target_include_directories(album_video_player_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(album_video_player_ui_tests PRIVATE LUMAREX_VIDEO_FIXTURES="${LUMAREX_VIDEO_FIXTURES}")
add_dependencies(album_video_player_ui_tests lumarex_video_fixtures)

# The full-screen viewer's list edits, view counting and result record.
lumarex_test(media_viewer_tests unit
  SOURCES unit/ui/features/viewer/media_viewer_item_list_test.cpp
  LIBS lumarex_ui)
# The viewer route and component in a real app root, over a real library.
lumarex_test(media_viewer_ui_tests ui
  SOURCES
    ui/screens/viewer/media_viewer_test.cpp
    ui/screens/viewer/viewer_route_services_test.cpp
    unit/media/image/image_test_support.cpp
  LIBS lumarex_ui_test_support lumarex_core_testing)
target_include_directories(media_viewer_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(media_viewer_ui_tests PRIVATE
  LUMAREX_IMAGE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
