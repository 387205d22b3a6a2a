# The profile dialog: what a Save sends for each mix of edits, and the dialog
# on screen against the loopback service with photos picked from real files.
lumarex_test(edit_profile_form_tests unit
  SOURCES unit/providers/account/edit_profile_form_test.cpp
  LIBS lumarex_providers)

lumarex_test(ui_edit_profile_tests ui
  SOURCES
    peer/support/service_client_fixture.cpp
    ui/screens/account/security_fixture.cpp
    ui/screens/account/edit_profile_dialog_test.cpp
  LIBS lumarex_ui_test_support lumarex_secret_scan lumarex_core_testing lumarex_engine_testing)
