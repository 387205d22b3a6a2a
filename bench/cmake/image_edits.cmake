# Timed CLI: lossless and re-encoded rotations of 24 MP JPEGs side by side
# with libvips' own rot + jpegsave, peak memory, and a DNG developed by LibRaw.
add_executable(image_edits image_edits.cpp)
lumarex_warnings(image_edits)
target_link_libraries(image_edits PRIVATE lumarex_screen_logic)
set_target_properties(image_edits PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
target_compile_definitions(image_edits PRIVATE
  LUMAREX_BENCH_DNG="${CMAKE_BINARY_DIR}/tests/fixtures/media/develop.dng")
if(TARGET lumarex_media_fixtures)
  add_dependencies(image_edits lumarex_media_fixtures)
endif()
