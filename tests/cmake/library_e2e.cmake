# The library end to end: the real app over a home with generated pictures.
lumarex_test(library_e2e_tests e2e
  TIMEOUT 400
  SOURCES
    e2e/library/library_e2e_test.cpp
    e2e/runner/runner_harness.cpp
  LIBS lumarex_engine PkgConfig::GLIB)
target_include_directories(library_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/runner)
target_compile_definitions(library_e2e_tests PRIVATE
  LUMAREX_RUNNER="$<TARGET_FILE:lumarex>"
  LUMAREX_TEST_APP="$<TARGET_FILE:lumarex_test_app>"
  LUMAREX_REAL_APP="$<TARGET_FILE:lumarex_app>"
  LUMAREX_IMAGE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media"
  LUMAREX_MAKE_LIBRARY="${CMAKE_SOURCE_DIR}/tools/bench/make_library.sh"
  LUMAREX_GENERATED_LIBRARY="${CMAKE_BINARY_DIR}/bench-data/library-60"
  LUMAREX_LIBRARY_TOOL="$<TARGET_FILE:lumarex-library>")
add_dependencies(library_e2e_tests lumarex lumarex_app lumarex_test_app lumarex_media_fixtures lumarex-library)
