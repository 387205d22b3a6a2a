lumarex_test(test_service_tests peer
  SOURCES
    peer/servers/service/raw_https.cpp
    peer/servers/service/service_algorithms_test.cpp
    peer/servers/service/service_faults_test.cpp
    peer/servers/service/service_story_test.cpp
  LIBS lumarex_test_service nlohmann_json::nlohmann_json OpenSSL::SSL)
add_dependencies(test_service_tests lumarex-test-service)
target_compile_definitions(test_service_tests PRIVATE LUMAREX_TEST_SERVICE_PATH="$<TARGET_FILE:lumarex-test-service>")
