lumarex_test(chrome_tests unit
  SOURCES
    unit/chrome/window_chrome_test.cpp
    unit/chrome/inset_data_test.cpp
    unit/routes/app_routes_test.cpp
  LIBS lumarex_core lumarex_engine)

lumarex_test(ui_chrome_tests ui
  SOURCES
    ui/chrome/frame_controls_test.cpp
    ui/chrome/standalone_views_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_core)
