# Signing out: the signed-in devices read from the loopback service, and the
# sign-out question and the devices dialog on screen over a real library.
lumarex_test(device_session_peer_tests peer
  SOURCES
    peer/support/service_client_fixture.cpp
    peer/services/account/device_session_repository_test.cpp
  LIBS lumarex_services lumarex_secret_scan)

lumarex_test(ui_sign_out_dialogs_tests ui
  SOURCES
    peer/support/service_client_fixture.cpp
    ui/screens/account/security_fixture.cpp
    ui/screens/account/sign_out_dialogs_test.cpp
  LIBS lumarex_ui_test_support lumarex_secret_scan lumarex_core_testing lumarex_engine_testing)
