# The listings' canvas: the gesture table, the image gate and prewarm, and
# the media card's band, without a display.
lumarex_test(tile_grid_logic_tests unit
  SOURCES unit/ui/features/tile_grid/tile_grid_logic_test.cpp
  LIBS lumarex_ui)

# The media browser in a real window under Xvfb.
lumarex_test(album_media_browser_tests ui SHARDS 3
  SOURCES ui/features/tile_grid/album_media_browser_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)

# The album grid in a real window under Xvfb.
lumarex_test(album_browser_tests ui
  SOURCES ui/features/tile_grid/album_browser_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
