# The account screen: its rules without a display, then the screen, its
# avatar and the home screen's account button on a real app root under Xvfb
# over the loopback service.
lumarex_test(account_screen_rules_tests unit
  SOURCES unit/screen_logic/account/account_screen_rules_test.cpp
  LIBS lumarex_screen_logic)
lumarex_test(ui_account_view_tests ui
  SOURCES
    peer/support/service_client_fixture.cpp
    ui/screens/account/security_fixture.cpp
    ui/screens/account/account_view_test.cpp
  LIBS lumarex_ui_test_support lumarex_secret_scan lumarex_core_testing lumarex_engine_testing)
