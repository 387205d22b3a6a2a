# Timed CLI: the generated 10,000-file library through the albums state, the
# thumbnail cache, video frames and the capture index, on 2 and on all
# cores; one JSON report.
add_executable(library_scale library_scale.cpp)
lumarex_warnings(library_scale)
target_link_libraries(library_scale PRIVATE lumarex_services lumarex_bench_albums_support lumarex_bench_support)
add_dependencies(library_scale lumarex-worker)
set_target_properties(library_scale PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(library_scale PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data"
  LUMAREX_MAKE_LIBRARY="${CMAKE_SOURCE_DIR}/tools/bench/make_library.sh")
