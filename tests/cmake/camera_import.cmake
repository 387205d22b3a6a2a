# Capture fingerprints over real files, the library capture index, the
# album operations the sync engine calls and the camera-roll import.
lumarex_test(capture_fingerprint_tests unit
  SOURCES
    unit/media/metadata/capture_fingerprint_test.cpp
  LIBS lumarex_screen_logic lumarex_core_testing)
target_compile_definitions(capture_fingerprint_tests PRIVATE LUMAREX_MEDIA_FIXTURES="${LUMAREX_MEDIA_FIXTURES}")
lumarex_test(camera_acquisition_tests unit
  SOURCES
    unit/providers/camera_acquisition_coordinator_test.cpp
  LIBS lumarex_providers lumarex_core_testing)
target_compile_definitions(camera_acquisition_tests PRIVATE LUMAREX_MEDIA_FIXTURES="${LUMAREX_MEDIA_FIXTURES}")
