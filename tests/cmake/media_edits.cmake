# Edits of library files over real folders: in place, beside the file, HEIF
# through its JPEG result, and the failures of each.
lumarex_test(media_edits_tests unit
  SOURCES
    unit/media/image/image_test_support.cpp
    unit/repositories/albums/album_media_edits_test.cpp
  LIBS lumarex_repositories lumarex_core_testing)
target_compile_definitions(media_edits_tests PRIVATE
  LUMAREX_IMAGE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
add_dependencies(media_edits_tests lumarex_media_fixtures)
