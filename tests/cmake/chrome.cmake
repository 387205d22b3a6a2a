lumarex_test(chrome_tests unit
  SOURCES
    unit/chrome/window_chrome_test.cpp
    unit/routes/app_routes_test.cpp
  LIBS lumarex_core lumarex_engine)
