# The listings' geometry (layouts, prewarm, fan-out) and the screens' display
# formats.
lumarex_test(screen_foundation_tests unit
  SOURCES
    unit/screen_logic/layout/prewarm_fanout_test.cpp
    unit/screen_logic/layout/tile_layout_test.cpp
    unit/screen_logic/format/screen_formats_test.cpp
  LIBS lumarex_screen_logic)

# The stand-ins of the areas the screens read, and the shared fakes of them.
lumarex_test(screen_neighbours_tests unit
  SOURCES unit/startup/screen_neighbours_test.cpp
  LIBS lumarex_startup)

# The frame statistics the UI benchmarks print, on a real canvas.
lumarex_test(ui_frame_stats_tests ui
  SOURCES ui/bench/ui_frame_stats_test.cpp ${CMAKE_SOURCE_DIR}/bench/support/ui_frame_stats.cpp
  LIBS lumarex_ui_test_support)
target_include_directories(ui_frame_stats_tests PRIVATE ${CMAKE_SOURCE_DIR}/bench)

# The home screen's navigation, content choice and sidebar width rules.
lumarex_test(home_state_tests unit
  SOURCES unit/screen_logic/home/home_view_state_test.cpp
  LIBS lumarex_screen_logic)
