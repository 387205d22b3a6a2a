# The account story end to end: the real runner and app library through the
# start-up probe, the test service as its own program, the real keyring
# daemon, real X input through XTEST, screenshots as artifacts.
lumarex_test(account_e2e_tests e2e
  TIMEOUT 300
  SOURCES
    e2e/account/account_e2e_test.cpp
    e2e/account/service_process.cpp
    e2e/runner/runner_harness.cpp
    peer/servers/service/raw_https.cpp
  LIBS lumarex_e2e_support lumarex_l10n lumarex_secret_scan lumarex_secret_service_peer nlohmann_json::nlohmann_json OpenSSL::SSL
    PkgConfig::GLIB)
target_include_directories(account_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/runner)
target_compile_definitions(account_e2e_tests PRIVATE
  LUMAREX_RUNNER="$<TARGET_FILE:lumarex>"
  LUMAREX_TEST_APP="$<TARGET_FILE:lumarex_startup_probe>"
  LUMAREX_PROBE_LIBRARY="$<TARGET_FILE:lumarex_startup_probe>"
  LUMAREX_REAL_APP="$<TARGET_FILE:lumarex_app>"
  LUMAREX_TEST_SERVICE="$<TARGET_FILE:lumarex-test-service>")
add_dependencies(account_e2e_tests lumarex lumarex_startup_probe lumarex_app lumarex-test-service)
