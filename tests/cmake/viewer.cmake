# The viewer's zoom and pull-down surface: its geometry, its state and the
# gesture decisions, all without a display.
lumarex_test(viewer_zoom_tests unit
  SOURCES
    unit/viewer/zoom_geometry_test.cpp
    unit/viewer/zoom_surface_model_test.cpp
    unit/viewer/zoom_gesture_adapter_test.cpp
  LIBS lumarex_common)

# The zoom surface's canvas in a real window under Xvfb.
lumarex_test(viewer_zoom_ui_tests ui
  SOURCES ui/components/zoomable_media_surface_view_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
