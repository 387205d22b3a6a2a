# Timed CLI: the albums state's album stream against the bare store stream
# over a generated album of 10,000 files, and an idle periodic rescan.
add_executable(albums_provider albums_provider.cpp)
lumarex_warnings(albums_provider)
target_link_libraries(albums_provider PRIVATE lumarex_bench_albums_support lumarex_bench_support)
set_target_properties(albums_provider PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
