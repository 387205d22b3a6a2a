# Timed CLI: the viewer page's display-size decode against a full decode of
# the same 24 MP JPEG.
add_executable(ui_viewer_decode ui_viewer_decode.cpp)
lumarex_warnings(ui_viewer_decode)
target_link_libraries(ui_viewer_decode PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support)
set_target_properties(ui_viewer_decode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(ui_viewer_decode PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
