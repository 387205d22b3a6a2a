# Timed CLI: the loopback test service as a byte store (small uploads and
# signed GETs per second, one large PUT and GET, the service's memory), by a
# minimal libcurl client against the service program.
if(TARGET lumarex-test-service)
  add_executable(test_service_raw test_service_raw.cpp)
  lumarex_warnings(test_service_raw)
  target_link_libraries(test_service_raw PRIVATE PkgConfig::CURL nlohmann_json::nlohmann_json)
  target_compile_definitions(test_service_raw PRIVATE LUMAREX_TEST_SERVICE_PATH="$<TARGET_FILE:lumarex-test-service>")
  add_dependencies(test_service_raw lumarex-test-service)
  set_target_properties(test_service_raw PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
