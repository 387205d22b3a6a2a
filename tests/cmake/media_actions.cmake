# The actions on one media item, the export flow and their dialogs, over a
# real library in a temporary folder and a real X display.
lumarex_test(media_actions_ui_tests ui
  SOURCES
    ui/features/media_actions/media_export_flow_test.cpp
    ui/features/media_actions/media_item_actions_test.cpp
    ui/features/media_actions/media_info_and_tags_test.cpp
  LIBS lumarex_ui_test_support lumarex_core_testing)
# The info dialog reads pictures through the killable worker next to the tests.
add_dependencies(media_actions_ui_tests lumarex-worker)
