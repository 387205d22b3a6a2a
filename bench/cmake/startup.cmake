# Whole-process figure: cold start of the real lumarex to its first frame,
# with an empty support folder and with one holding the boxes.
add_executable(startup_cold_start startup_cold_start.cpp)
lumarex_warnings(startup_cold_start)
target_link_libraries(startup_cold_start PRIVATE lumarex_bench_support lumarex_screen_logic X11::X11)
set_target_properties(startup_cold_start PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(startup_cold_start PRIVATE LUMAREX_RUNNER="$<TARGET_FILE:lumarex>")
add_dependencies(startup_cold_start lumarex lumarex_app)
