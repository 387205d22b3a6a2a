# Timed CLI: a first manifest pull of 50,000 rows in 100 albums already in
# step, pages of 1,000, against the loopback test service in this process:
# per page the UI thread's busy time, file reads, longest slice, peak RSS.
if(TARGET lumarex_test_service)
  add_executable(sync_pull sync_pull.cpp)
  lumarex_warnings(sync_pull)
  # The library and settings stand-ins are the tests' own.
  target_include_directories(sync_pull PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(sync_pull PRIVATE lumarex_providers lumarex_startup lumarex_test_service lumarex_core_testing
                                          lumarex_bench_support)
  set_target_properties(sync_pull PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
