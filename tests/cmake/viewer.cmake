# The viewer's zoom and pull-down surface: its geometry, its state and the
# gesture decisions, all without a display.
lumarex_test(viewer_zoom_tests unit
  SOURCES
    unit/viewer/zoom_geometry_test.cpp
    unit/viewer/zoom_surface_model_test.cpp
    unit/viewer/zoom_gesture_adapter_test.cpp
  LIBS lumarex_common)
