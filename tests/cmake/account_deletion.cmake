# Deleting the account: how its status reads the service's answer, the state
# holder against the loopback service, and the panel on screen.
lumarex_test(account_deletion_status_tests unit
  SOURCES unit/models/account_deletion_status_test.cpp
  LIBS lumarex_models)

lumarex_test(account_deletion_provider_peer_tests peer
  SOURCES
    peer/support/service_client_fixture.cpp
    peer/providers/account_deletion_provider_test.cpp
  LIBS lumarex_providers lumarex_secret_scan lumarex_core_testing)

lumarex_test(ui_account_deletion_tests ui SHARDS 2
  SOURCES
    peer/support/service_client_fixture.cpp
    ui/screens/account/security_fixture.cpp
    ui/screens/account/account_deletion_panel_test.cpp
  LIBS lumarex_ui_test_support lumarex_secret_scan lumarex_core_testing lumarex_engine_testing)
