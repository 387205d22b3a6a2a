# Timed CLI: the shipped place list's load and lookups on one core, a
# brute-force nearest place as the peer, and lumarex-places as a whole
# process.
add_executable(places_bench places.cpp)
lumarex_warnings(places_bench)
target_link_libraries(places_bench PRIVATE lumarex_models lumarex_bench_support)
target_compile_definitions(places_bench PRIVATE
  LUMAREX_SOURCE_ASSET_DIR="${PROJECT_SOURCE_DIR}/assets"
  LUMAREX_PLACES_TOOL="$<TARGET_FILE:lumarex-places>")
add_dependencies(places_bench lumarex-places)
set_target_properties(places_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
