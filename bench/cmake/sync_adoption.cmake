# Timed CLI: adoption of local files by the sync engine: a first pass of
# 50,000 rows over 100 album folders whose files are all present, and one
# album of 5,000 same-size files bound by their hashes.
if(TARGET lumarex_test_service)
  add_executable(sync_adoption sync_adoption.cpp)
  lumarex_warnings(sync_adoption)
  # The library and settings stand-ins are the tests' own.
  target_include_directories(sync_adoption PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(sync_adoption PRIVATE lumarex_providers lumarex_startup lumarex_test_service
                                              lumarex_core_testing lumarex_bench_support)
  set_target_properties(sync_adoption PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
