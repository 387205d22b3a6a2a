# The service client: proof of work, password rule and code form without a
# peer; HTTPS, the API client, the endpoint policy and the account and 2-step
# repositories against the loopback test service.
add_library(lumarex_secret_scan STATIC support/secret_scan.cpp)
target_include_directories(lumarex_secret_scan PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex_secret_scan PUBLIC lumarex_test_service lumarex_test_main nlohmann_json::nlohmann_json)
lumarex_warnings(lumarex_secret_scan)

lumarex_test(common_account_tests unit
  SOURCES unit/screen_logic/account/account_rules_test.cpp
  LIBS lumarex_screen_logic lumarex_services)

lumarex_test(services_http_tests unit
  SOURCES unit/services/http/endpoint_policy_test.cpp
  LIBS lumarex_services)

lumarex_test(service_client_peer_tests peer
  SOURCES
    peer/support/service_client_fixture.cpp
    peer/services/api/api_client_test.cpp
    peer/services/http/http_client_test.cpp
    peer/services/account/account_repositories_test.cpp
  LIBS lumarex_services lumarex_screen_logic lumarex_secret_scan)
