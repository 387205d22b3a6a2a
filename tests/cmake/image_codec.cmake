# The image codec layer: lossless JPEG patches, re-encoding edits, the native
# HEIF and RAW decoders, the desktop picture and the account photo.
lumarex_test(image_codec_tests unit
  SOURCES
    unit/common/image/image_test_support.cpp
    unit/common/image/jpeg_exif_segment_test.cpp
    unit/common/image/image_byte_transforms_test.cpp
    unit/common/image/native_decoders_test.cpp
    unit/common/image/image_geometry_test.cpp
    unit/common/image/image_region_decoder_test.cpp
    unit/common/image/image_pixels_test.cpp
  LIBS lumarex_screen_logic)
target_compile_definitions(image_codec_tests PRIVATE
  LUMAREX_IMAGE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
add_dependencies(image_codec_tests lumarex_media_fixtures)
