# Timed CLI: frame grabs through the hidden player side by side with the
# ffmpeg program on one generated 1080p clip, and image details through the
# killable worker.
add_executable(video_frames video_frames.cpp)
lumarex_warnings(video_frames)
target_link_libraries(video_frames PRIVATE lumarex_services lumarex_bench_support)
set_target_properties(video_frames PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
add_dependencies(video_frames lumarex-worker)
