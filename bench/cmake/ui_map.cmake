# Timed CLI: the map screen over 50,000 placed items on a private display:
# the first pins after opening, and each zoom level change to its next
# painted frame.
add_executable(ui_map ui_map.cpp)
lumarex_warnings(ui_map)
target_link_libraries(ui_map PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support PkgConfig::OSMGPSMAP)
set_target_properties(ui_map PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
