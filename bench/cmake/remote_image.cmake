# Timed CLI: public album pictures fetched from the loopback test service
# and decoded to a grid tile, beside curl plus vipsthumbnail on the same
# files in the same run.
if(TARGET lumarex_test_service)
  add_executable(remote_image remote_image.cpp)
  lumarex_warnings(remote_image)
  target_include_directories(remote_image PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(remote_image PRIVATE lumarex_services lumarex_test_service)
  set_target_properties(remote_image PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
  target_compile_definitions(remote_image PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
endif()
