# The listings' geometry (layouts, prewarm, fan-out) and the screens' display
# formats.
lumarex_test(screen_foundation_tests unit
  SOURCES
    unit/layout/prewarm_fanout_test.cpp
    unit/layout/tile_layout_test.cpp
    unit/format/screen_formats_test.cpp
  LIBS lumarex_models)
