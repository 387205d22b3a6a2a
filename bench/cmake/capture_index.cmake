# Timed CLI: the library capture index over 10,000 generated files and
# 10,000 claims against it.
add_executable(capture_index capture_index.cpp)
lumarex_warnings(capture_index)
target_link_libraries(capture_index PRIVATE lumarex_screen_logic)
set_target_properties(capture_index PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
