# Timed CLI: opening a 10,000-file album in the album view on a private
# display, with and without the listing cache, and a 100,000-file one
# without it.
add_executable(ui_album_open ui_album_open.cpp)
lumarex_warnings(ui_album_open)
target_link_libraries(ui_album_open PRIVATE lumarex_ui lumarex_bench_support)
set_target_properties(ui_album_open PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(ui_album_open PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data"
  LUMAREX_LIBRARY_CLI="$<TARGET_FILE:lumarex-library>")
# The 100,000-file case times the command-line listing beside the open.
add_dependencies(ui_album_open lumarex-library)
