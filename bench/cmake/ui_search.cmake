# Timed CLI: the search screen over 100,000 generated items on a private
# display: the first index with the location box's read, and each typed
# key to the next painted frame.
add_executable(ui_search ui_search.cpp)
lumarex_warnings(ui_search)
target_link_libraries(ui_search PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support)
set_target_properties(ui_search PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
