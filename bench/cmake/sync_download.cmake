# Timed CLI: the download drain over the loopback test service in this
# process (3 MB and 4 KiB files at level 5, one large file at level 3), with
# bench/test_service_raw's signed-GET figures from the same run beside it.
# (test_service_raw.cmake, read after this fragment, makes that target.)
if(TARGET lumarex_test_service AND TARGET lumarex-test-service)
  add_executable(sync_download sync_download.cpp)
  lumarex_warnings(sync_download)
  # The library and settings stand-ins are the tests' own.
  target_include_directories(sync_download PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(sync_download PRIVATE lumarex_providers lumarex_startup lumarex_test_service lumarex_core_testing
                                              lumarex_bench_support OpenSSL::Crypto)
  target_compile_definitions(sync_download PRIVATE LUMAREX_TEST_SERVICE_RAW_PATH="$<TARGET_FILE:test_service_raw>")
  add_dependencies(sync_download test_service_raw)
  set_target_properties(sync_download PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
