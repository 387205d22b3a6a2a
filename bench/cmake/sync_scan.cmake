# The sync walk over 10,000 and 100,000 files in 200 album folders, the
# album folder overlaps and the one-album-per-file pass, and the whole-file
# hash of 1 GiB beside sha256sum.
add_executable(sync_scan sync_scan.cpp)
lumarex_warnings(sync_scan)
target_link_libraries(sync_scan PRIVATE lumarex_providers lumarex_bench_support)
set_target_properties(sync_scan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
