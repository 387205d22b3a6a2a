# Timed CLI: the album store's first load, an unchanged reload and the
# persisted list over 500 generated albums of 20 JPEGs, on 2 and on all cores.
add_executable(album_store album_store.cpp)
lumarex_warnings(album_store)
target_link_libraries(album_store PRIVATE lumarex_services lumarex_bench_support)
add_dependencies(album_store lumarex-worker)
set_target_properties(album_store PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
