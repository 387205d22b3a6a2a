# Timed CLI: deleting and renaming one album of 1,000 generated albums
# through the albums state: time and album folders scanned again.
add_executable(album_delete album_delete.cpp)
lumarex_warnings(album_delete)
# The forwarding backend is the album store tests' own (tests/fakes).
target_include_directories(album_delete PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(album_delete PRIVATE lumarex_providers lumarex_bench_support)
set_target_properties(album_delete PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
