# Timed CLI: the full-screen viewer opened from a tile, paged through 24 MP
# pictures and running its slideshow.
add_executable(ui_viewer ui_viewer.cpp)
lumarex_warnings(ui_viewer)
target_link_libraries(ui_viewer PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support)
set_target_properties(ui_viewer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(ui_viewer PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
