# Timed CLI: the signed-URL transfer client against the loopback service
# program, beside the curl program (1 GiB each way), and paced transfers.
if(TARGET lumarex-test-service)
  add_executable(sync_transfer sync_transfer.cpp)
  lumarex_warnings(sync_transfer)
  target_link_libraries(sync_transfer PRIVATE lumarex_services)
  target_compile_definitions(sync_transfer PRIVATE LUMAREX_TEST_SERVICE_PATH="$<TARGET_FILE:lumarex-test-service>")
  add_dependencies(sync_transfer lumarex-test-service)
  set_target_properties(sync_transfer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
