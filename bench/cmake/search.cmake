# Timed CLI: the library search over 10,000 and 100,000 generated items on
# one core: index build, parse and filter per keystroke, suggestions, and a
# bare find loop and grep as peers.
add_executable(search_bench search.cpp)
lumarex_warnings(search_bench)
target_link_libraries(search_bench PRIVATE lumarex_services lumarex_bench_support)
set_target_properties(search_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
