# The album dialogs' and the sync indicator's rules, and album titles turned
# into folders by the real library in a temporary albums folder.
lumarex_test(album_dialogs_tests unit
  SOURCES
    unit/album_dialogs/album_dialog_rules_test.cpp
    unit/album_dialogs/album_title_folder_test.cpp
  LIBS lumarex_ui lumarex_providers lumarex_core_testing)
