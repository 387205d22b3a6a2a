# Timed CLI: the thumbnail cache's prewarm over 24 MP JPEGs side by side
# with vipsthumbnail and GdkPixbuf (decode-then-scale and at-scale).
add_executable(thumbnails thumbnails.cpp)
lumarex_warnings(thumbnails)
target_link_libraries(thumbnails PRIVATE lumarex_screen_logic PkgConfig::GDK_PIXBUF)
set_target_properties(thumbnails PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(thumbnails PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
