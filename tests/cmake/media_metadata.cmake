# The media fixtures, made by the build into the build tree with Debian tools.
set(LUMAREX_MEDIA_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/fixtures/media)
add_custom_command(
  OUTPUT ${LUMAREX_MEDIA_FIXTURES}.stamp
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/make_fixtures.sh ${LUMAREX_MEDIA_FIXTURES}
  COMMAND ${CMAKE_COMMAND} -E touch ${LUMAREX_MEDIA_FIXTURES}.stamp
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/make_fixtures.sh ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/write_exif.py
    ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/write_dng.py
  COMMENT "Making the media fixtures"
  VERBATIM)
add_custom_target(lumarex_media_fixtures ALL DEPENDS ${LUMAREX_MEDIA_FIXTURES}.stamp)

lumarex_test(media_metadata_tests unit
  SOURCES
    unit/media/metadata/capture_time_test.cpp
    unit/media/metadata/container_sniffing_test.cpp
    unit/media/image/exif_orientation_test.cpp
    unit/media/metadata/exif_tags_test.cpp
    unit/media/metadata/image_header_size_test.cpp
    unit/media/metadata/lumarex_media_tool_test.cpp
    unit/media/metadata/media_box_test.cpp
    unit/media/metadata/media_coordinates_test.cpp
    unit/media/metadata/media_dates_test.cpp
    unit/media/metadata/media_origin_test.cpp
  LIBS lumarex_screen_logic)
target_compile_definitions(media_metadata_tests PRIVATE
  LUMAREX_MEDIA_FIXTURES="${LUMAREX_MEDIA_FIXTURES}"
  LUMAREX_MEDIA_TOOL="$<TARGET_FILE:lumarex-media>")
add_dependencies(media_metadata_tests lumarex_media_fixtures lumarex-media)
