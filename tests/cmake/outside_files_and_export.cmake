lumarex_test(export_library_dialog_ui_tests ui
  SOURCES ui/export_library/export_library_dialog_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
