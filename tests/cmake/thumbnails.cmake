# The thumbnail cache against a real file system: names, the worker over
# real JPEGs, the trim with set modification times, the job queue with
# injected job bodies, display proxies through libheif and the real and
# fake converters.
lumarex_test(thumbnail_cache_tests unit
  SOURCES
    unit/thumbnails/cache_folder_index_test.cpp
    unit/thumbnails/jpeg_thumbnail_test.cpp
    unit/thumbnails/thumbnail_files_test.cpp
    unit/thumbnails/thumbnail_proxy_test.cpp
    unit/thumbnails/thumbnail_queue_test.cpp
  LIBS lumarex_screen_logic lumarex_core_testing)
target_compile_definitions(thumbnail_cache_tests PRIVATE
  LUMAREX_MEDIA_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media"
  LUMAREX_VIDEO_FIXTURES="${LUMAREX_VIDEO_FIXTURES}")
add_dependencies(thumbnail_cache_tests lumarex_media_fixtures lumarex_video_fixtures)

# The decoded-image cache of the canvases, over real files (no display).
lumarex_test(decoded_image_cache_tests unit
  SOURCES
    unit/components/decoded_image_cache_test.cpp
    unit/components/local_image_sizes_test.cpp
    unit/components/picture_source_test.cpp
  LIBS lumarex_ui)

# The local image views in a real window under Xvfb.
lumarex_test(local_image_view_tests ui
  SOURCES
    ui/components/local_file_image_test.cpp
    ui/components/zoomable_local_file_image_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
target_compile_definitions(local_image_view_tests PRIVATE
  LUMAREX_MEDIA_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
add_dependencies(local_image_view_tests lumarex_media_fixtures)

# lumarex-thumbs run as its own process.
lumarex_test(thumbs_tool_tests e2e
  SOURCES e2e/thumbs/thumbs_tool_test.cpp
  LIBS lumarex_screen_logic nlohmann_json::nlohmann_json)
target_compile_definitions(thumbs_tool_tests PRIVATE LUMAREX_TOOLS_DIR="${LUMAREX_TOOLS_DIR}")
add_dependencies(thumbs_tool_tests lumarex-thumbs)
