# Timed CLI: 1,000 items moved out of an open album behind the progress
# dialog, the library on a tmpfs: the UI thread's work per frame and the
# total time.
add_executable(album_bulk_move album_bulk_move.cpp)
lumarex_warnings(album_bulk_move)
target_link_libraries(album_bulk_move PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support
                                              lumarex_bench_albums_support)
set_target_properties(album_bulk_move PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
