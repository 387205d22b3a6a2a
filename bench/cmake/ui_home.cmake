# Timed CLI: the home screen on a private display: the sidebar sliding with
# a 10,000-file album open, and the first frame over 1,000 albums.
add_executable(ui_home ui_home.cpp)
lumarex_warnings(ui_home)
target_link_libraries(ui_home PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support
                                      lumarex_bench_albums_support)
set_target_properties(ui_home PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(ui_home PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
