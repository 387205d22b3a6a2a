lumarex_test(theme_tests unit
  SOURCES
    unit/themes/lumarex_theme_test.cpp
    unit/themes/theme_css_test.cpp
    unit/themes/theme_extensions_test.cpp
  LIBS lumarex_core)
