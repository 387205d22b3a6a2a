# lumarex-dupes dhash FILE... | exact DIR | similar DIR [--support DIR2]:
# the duplicates engine over a folder, groups as JSON lines.
add_executable(lumarex-dupes dupes/dupes_main.cpp)
target_link_libraries(lumarex-dupes PRIVATE lumarex_services nlohmann_json::nlohmann_json)
add_dependencies(lumarex-dupes lumarex-worker)
set_target_properties(lumarex-dupes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-dupes)
