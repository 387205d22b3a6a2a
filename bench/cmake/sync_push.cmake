# Timed CLI: the media push with nothing to do over 10,000 and 100,000
# recorded files in 200 albums (pass time, requests, longest UI-thread
# slice), then 1,000 new 4 KiB files uploaded to the loopback test service in
# this process.
if(TARGET lumarex_test_service)
  add_executable(sync_push sync_push.cpp)
  lumarex_warnings(sync_push)
  # The library and settings stand-ins are the tests' own.
  target_include_directories(sync_push PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(sync_push PRIVATE lumarex_providers lumarex_startup lumarex_test_service lumarex_core_testing
                                          lumarex_bench_support)
  set_target_properties(sync_push PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
