# The home screen's album actions and add flow over the real library.
lumarex_test(home_actions_tests unit
  SOURCES
    unit/ui/screens/home/home_album_actions_test.cpp
    unit/ui/screens/home/home_prompts_test.cpp
  LIBS lumarex_ui lumarex_core_testing)

# The home screen in a real window under Xvfb, over the real library and a
# real preferences file.
lumarex_test(home_view_ui_tests ui
  SOURCES ui/screens/home/home_view_test.cpp ui/screens/home/home_desktop_pickers_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui Xtst X11)
