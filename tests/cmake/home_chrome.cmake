# The home screen's chrome: the album menu's entries without a display, then
# the top bar and the sidebar in a real app root under Xvfb.
lumarex_test(home_menu_items_tests unit
  SOURCES unit/screen_logic/home/album_menu_items_test.cpp
  LIBS lumarex_screen_logic)
lumarex_test(home_chrome_ui_tests ui
  SOURCES ui/screens/home/home_chrome_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
