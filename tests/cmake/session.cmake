# The desktop keyring and the session token store: the stores' logic over a
# scripted keyring and the manual clock, the private file on a real disk,
# and the keyring itself against the real gnome-keyring on a bus of the
# test's own (tests/servers/secret_service).
lumarex_test(services_session_tests unit
  SOURCES
    unit/services/session/secure_session_token_store_test.cpp
    unit/services/session/private_file_session_token_store_test.cpp
  LIBS lumarex_services lumarex_core_testing)

# A process per case: each case's keyring has a session bus of its own.
lumarex_test(services_secret_service_peer_tests peer PER_CASE
  SOURCES
    peer/services/secrets/secret_service_answers_test.cpp
    peer/services/secrets/libsecret_secret_store_test.cpp
  LIBS lumarex_services lumarex_secret_service_peer PkgConfig::LIBSECRET)
