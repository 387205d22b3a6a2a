# Timed CLI: two devices as lumarex-sync processes against the test service
# program (10,000 files up from A and down to B, files/s and peak memory of
# each), a no-change rescan of A in this process, and test_service_raw's
# figures in the same run as the bound.
if(TARGET lumarex-test-service)
  add_executable(sync_e2e ${CMAKE_CURRENT_SOURCE_DIR}/sync_e2e/sync_e2e.cpp)
  lumarex_warnings(sync_e2e)
  target_link_libraries(sync_e2e PRIVATE lumarex_startup PkgConfig::CURL nlohmann_json::nlohmann_json)
  target_compile_definitions(sync_e2e PRIVATE
    LUMAREX_TEST_SERVICE="$<TARGET_FILE:lumarex-test-service>"
    LUMAREX_SYNC="$<TARGET_FILE:lumarex-sync>"
    TEST_SERVICE_RAW="$<TARGET_FILE:test_service_raw>")
  add_dependencies(sync_e2e lumarex-test-service lumarex-sync test_service_raw lumarex-worker)
  set_target_properties(sync_e2e PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
