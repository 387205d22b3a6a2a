# Timed CLI: the video page's software rendering of a 1080p30 and a 2160p60
# clip into a 1600 x 1000 page, then the page itself on its software and
# OpenGL paths, beside the mpv program when it is installed.
add_executable(ui_video
  ui_video.cpp
  ui_video_peer.cpp)
lumarex_warnings(ui_video)
target_link_libraries(ui_video PRIVATE lumarex_ui lumarex_bench_support lumarex_ui_bench_support)
set_target_properties(ui_video PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(ui_video PRIVATE LUMAREX_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
