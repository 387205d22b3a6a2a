# Timed CLI: the photo book's face rendering and page curl on Cairo.
add_executable(ui_book ui_book.cpp)
lumarex_warnings(ui_book)
target_link_libraries(ui_book PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support)
set_target_properties(ui_book PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
