# What the whole-process benchmarks share: programs started with a given
# environment on a private display, managed by openbox, and session bus.
add_library(lumarex_bench_support STATIC support/private_session.cpp support/cli_bench.cpp)
target_include_directories(lumarex_bench_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex_bench_support PUBLIC PkgConfig::GLIB PRIVATE X11::X11)
lumarex_warnings(lumarex_bench_support)

# Frame statistics of canvases for the UI benchmarks.
add_library(lumarex_ui_bench_support STATIC support/ui_frame_stats.cpp)
target_include_directories(lumarex_ui_bench_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex_ui_bench_support PUBLIC PkgConfig::GTKMM)
lumarex_warnings(lumarex_ui_bench_support)

# The albums state over a folder as the app builds it, for the library
# benchmarks.
add_library(lumarex_bench_albums_support STATIC support/albums_library.cpp)
target_include_directories(lumarex_bench_albums_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex_bench_albums_support PUBLIC lumarex_providers)
lumarex_warnings(lumarex_bench_albums_support)
