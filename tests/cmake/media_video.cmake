# The video fixtures (ffmpeg's test sources), made by the build.
set(LUMAREX_VIDEO_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/fixtures/video)
add_custom_command(
  OUTPUT ${LUMAREX_VIDEO_FIXTURES}.stamp
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/make_video_fixtures.sh ${LUMAREX_VIDEO_FIXTURES}
  COMMAND ${CMAKE_COMMAND} -E touch ${LUMAREX_VIDEO_FIXTURES}.stamp
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/make_video_fixtures.sh
  COMMENT "Making the video fixtures"
  VERBATIM)
add_custom_target(lumarex_video_fixtures ALL DEPENDS ${LUMAREX_VIDEO_FIXTURES}.stamp)

# Frames, details and the player kit against the real libmpv (vo=null) and
# the real worker; the display formats.
lumarex_test(media_video_tests unit
  SOURCES
    unit/screen_logic/format/display_formats_test.cpp
    unit/media/metadata/iptc_entries_test.cpp
    unit/services/media_details/local_media_details_test.cpp
    unit/media/video/frame_extractor_test.cpp
    unit/media/video/playback_tuning_test.cpp
  LIBS lumarex_services lumarex_screen_logic)
target_compile_definitions(media_video_tests PRIVATE
  LUMAREX_MEDIA_FIXTURES="${LUMAREX_MEDIA_FIXTURES}"
  LUMAREX_VIDEO_FIXTURES="${LUMAREX_VIDEO_FIXTURES}"
  LUMAREX_MEDIA_TOOL="$<TARGET_FILE:lumarex-media>")
add_dependencies(media_video_tests lumarex_media_fixtures lumarex_video_fixtures lumarex-worker lumarex-media)

# The profile photo cache against a loopback HTTP server of the test's own.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
lumarex_test(profile_photo_cache_tests peer
  SOURCES peer/services/profile_photo/profile_photo_cache_test.cpp
  LIBS lumarex_services lumarex_core_testing PkgConfig::HTTPLIB)

# The viewer's video player against the real libmpv (ao=null, software
# rendering) and the real file system.
lumarex_test(media_player_tests unit
  SOURCES
    unit/services/media_player/frame_triple_buffer_test.cpp
    unit/services/media_player/mpv_player_test.cpp
    unit/services/media_player/playback_time_test.cpp
  LIBS lumarex_services)
target_compile_definitions(media_player_tests PRIVATE LUMAREX_VIDEO_FIXTURES="${LUMAREX_VIDEO_FIXTURES}")
add_dependencies(media_player_tests lumarex_video_fixtures)

# The viewers' rotation, screen-awake and system interface holds.
lumarex_test(viewer_holds_tests unit
  SOURCES unit/services/viewer/media_viewer_holds_test.cpp
  LIBS lumarex_services)
