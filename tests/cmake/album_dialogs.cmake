# The album dialogs' and the sync indicator's rules, and album titles turned
# into folders by the real library in a temporary albums folder.
lumarex_test(album_dialogs_tests unit
  SOURCES
    unit/ui/features/album_dialogs/album_dialog_rules_test.cpp
    unit/providers/albums/album_title_folder_test.cpp
  LIBS lumarex_ui lumarex_providers lumarex_core_testing)
# The dialogs and the sync indicator on a real X display.
lumarex_test(album_dialogs_ui_tests ui
  SOURCES
    ui/features/album_dialogs/album_dialogs_test.cpp
    ui/features/album_dialogs/add_flow_dialogs_test.cpp
    ui/features/sync_status/sync_status_indicator_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_core_testing)
