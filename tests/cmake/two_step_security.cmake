# 2-step verification, the e-mail address change and the security settings
# with the settings row kit: the state holder against the loopback service,
# the date form of the notices, and the dialogs and the section on screen.
lumarex_test(date_time_format_tests unit
  SOURCES unit/screen_logic/format/date_time_format_test.cpp
  LIBS lumarex_screen_logic)

lumarex_test(two_factor_provider_peer_tests peer
  SOURCES
    peer/support/service_client_fixture.cpp
    peer/providers/two_factor_provider_test.cpp
  LIBS lumarex_providers lumarex_secret_scan lumarex_core_testing)

lumarex_test(ui_settings_row_kit_tests ui
  SOURCES ui/features/settings/settings_row_kit_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)

lumarex_test(ui_two_step_security_tests ui SHARDS 3
  SOURCES
    peer/support/service_client_fixture.cpp
    ui/screens/account/security_fixture.cpp
    ui/screens/account/two_factor_dialogs_test.cpp
    ui/screens/account/security_section_test.cpp
    ui/screens/account/email_change_panel_test.cpp
  LIBS lumarex_ui_test_support lumarex_secret_scan lumarex_core_testing lumarex_engine_testing)
