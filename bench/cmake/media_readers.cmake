# Timed CLI: the EXIF head, tag and capture-date readers over 2,000 JPEGs side
# by side with exiftool in one process, and the file-name date parse.
add_executable(media_readers media_readers.cpp)
lumarex_warnings(media_readers)
target_link_libraries(media_readers PRIVATE lumarex_screen_logic lumarex_bench_support)
set_target_properties(media_readers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
