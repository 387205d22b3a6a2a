# Timed CLI: 100 idle poll runs of the sync engine against the loopback test
# service in this process, on a state of 10,000 records: requests per run,
# the UI thread's busy time per run and its longest slice.
if(TARGET lumarex_test_service)
  add_executable(sync_idle_run sync_idle_run.cpp)
  lumarex_warnings(sync_idle_run)
  # The library, settings and preferences stand-ins are the tests' own.
  target_include_directories(sync_idle_run PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(sync_idle_run PRIVATE lumarex_providers lumarex_startup lumarex_test_service lumarex_core_testing
                                              lumarex_bench_support)
  set_target_properties(sync_idle_run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
