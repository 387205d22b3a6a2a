# The viewer's overlay chrome: its menu tables and limits without a display,
# then the components in a real app root under Xvfb.
lumarex_test(media_overlay_tests unit
  SOURCES unit/ui/features/media_overlay/media_overlay_entries_test.cpp
  LIBS lumarex_ui)
lumarex_test(media_overlay_ui_tests ui
  SOURCES ui/features/media_overlay/media_overlay_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_engine_testing)
