# Timed CLI: album folder scanning over 10,000 generated JPEGs on 2 and on all
# cores, side by side with exiftool.
add_executable(library_scan library_scan.cpp)
lumarex_warnings(library_scan)
target_link_libraries(library_scan PRIVATE lumarex_services lumarex_bench_support)
add_dependencies(library_scan lumarex-worker)
set_target_properties(library_scan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
