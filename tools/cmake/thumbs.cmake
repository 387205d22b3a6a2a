# lumarex-thumbs prewarm DIR --level N [--cache DIR2] [--jobs N]: the
# thumbnail cache's queue over a folder, with figures as JSON;
# lumarex-thumbs path FILE --level N: one thumbnail's path.
add_executable(lumarex-thumbs thumbs/thumbs_main.cpp)
target_link_libraries(lumarex-thumbs PRIVATE lumarex_services nlohmann_json::nlohmann_json)
set_target_properties(lumarex-thumbs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-thumbs)
