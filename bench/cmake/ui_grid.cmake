# Timed CLI: the media listing's canvas over 10,000 items on a private X
# display: frame cost while scrolling, pictures after a stop, memory and
# selection toggles.
add_executable(ui_grid ui_grid.cpp)
lumarex_warnings(ui_grid)
target_link_libraries(ui_grid PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support)
set_target_properties(ui_grid PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(ui_grid PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
