# The album view's listing: scan, listing cache, sorting and reload triggers
# over a library whose scans the test drives, and the listing cache through
# the real library box.
lumarex_test(album_listing_model_tests unit
  SOURCES
    unit/providers/album_listing_model_test.cpp
    unit/providers/album_listing_cache_test.cpp
  LIBS lumarex_providers lumarex_core_testing)

# The album view's body in a real window under Xvfb, over the real library.
lumarex_test(album_view_content_tests ui
  SOURCES ui/screens/album/album_view_content_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)

# The album view's hand-off of viewer results and its bulk actions on the
# selection, over the listing model and a library the test decides.
lumarex_test(album_view_actions_tests unit
  SOURCES unit/ui/screens/album/album_view_actions_test.cpp
  LIBS lumarex_ui lumarex_core_testing)

# The album's whole page in a real app root over the real library: header,
# menus, selection, the viewer hand-off and the progress dialog.
lumarex_test(album_view_ui_tests ui
  SOURCES ui/screens/album/album_view_test.cpp
  LIBS lumarex_ui_test_support lumarex_core_testing)
target_include_directories(album_view_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
