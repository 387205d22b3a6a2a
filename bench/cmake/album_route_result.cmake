# Google Benchmark: a viewer's result folded into an album of 10,000 items.
lumarex_bench(album_route_result SOURCES album_route_result.cpp LIBS lumarex_ui)
target_include_directories(album_route_result PRIVATE ${PROJECT_SOURCE_DIR}/tests)
