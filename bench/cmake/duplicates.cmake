# Timed CLI: the duplicates engine over 10,000 generated pictures (exact
# stage, hashing cold and warm, stored hashes, grouping, recall by distance)
# beside findimagedupes and the PIL hash script on the same thumbnails.
add_executable(duplicates duplicates.cpp)
lumarex_warnings(duplicates)
target_link_libraries(duplicates PRIVATE lumarex_services)
set_target_properties(duplicates PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
add_dependencies(duplicates lumarex-worker lumarex-dupes)
target_compile_definitions(duplicates PRIVATE LUMAREX_PIL_DHASH="${PROJECT_SOURCE_DIR}/tools/dupes/pil_dhash.py")
