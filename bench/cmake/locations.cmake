# Timed CLI: the location indexer over 10,000 generated JPEGs with GPS
# positions on 1 and on all cores, a cold run and a run with nothing to
# read, side by side with exiftool -fast2.
add_executable(locations locations.cpp)
lumarex_warnings(locations)
target_link_libraries(locations PRIVATE lumarex_services lumarex_gazetteer_writer lumarex_bench_support)
target_compile_definitions(locations PRIVATE
  LUMAREX_BUILD_ASSET_DIR="${LUMAREX_RUNTIME_DIR}/data/lumarex_assets/assets")
add_dependencies(locations lumarex-worker)
set_target_properties(locations PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
