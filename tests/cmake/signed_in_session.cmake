# The signed-in session: the local-data cleanup's order over recorded
# actions, and the session holder against the loopback test service.
lumarex_test(services_local_data_tests unit
  SOURCES unit/services/session/auth_session_local_data_delegate_test.cpp
  LIBS lumarex_services)

lumarex_test(auth_provider_peer_tests peer
  SOURCES
    peer/support/service_client_fixture.cpp
    peer/providers/auth_provider_test.cpp
  LIBS lumarex_providers lumarex_screen_logic lumarex_secret_scan lumarex_core_testing)

lumarex_test(auth_provider_keyring_peer_tests peer
  SOURCES
    peer/support/service_client_fixture.cpp
    peer/providers/auth_provider_keyring_test.cpp
  LIBS lumarex_providers lumarex_secret_scan lumarex_secret_service_peer PkgConfig::LIBSECRET)

# The session and the app lock over the real keyring in every state a
# desktop leaves it in; each case has a keyring and a bus of its own.
lumarex_test(keyring_states_peer_tests peer PER_CASE
  SOURCES
    peer/support/service_client_fixture.cpp
    peer/providers/keyring_states_test.cpp
  LIBS lumarex_providers lumarex_secret_scan lumarex_secret_service_peer lumarex_engine_testing PkgConfig::LIBSECRET)

lumarex_test(ui_session_hooks_tests ui
  SOURCES
    peer/support/service_client_fixture.cpp
    ui/app/session_hooks_test.cpp
  LIBS lumarex_ui_test_support lumarex_secret_scan)

lumarex_test(ui_account_screens_tests ui
  SOURCES
    peer/support/service_client_fixture.cpp
    ui/screens/account/account_screens_test.cpp
  LIBS lumarex_ui_test_support lumarex_secret_scan)
