# The storage backend over real folders, with the real killable worker and
# lumarex-library as a process.
lumarex_test(library_storage_tests unit
  SOURCES
    unit/repositories/albums/album_storage_file_ops_test.cpp
    unit/services/library/album_storage_scan_test.cpp
    unit/services/library/library_list_tool_test.cpp
    unit/services/library/library_services_test.cpp
    unit/repositories/albums/move_journal_test.cpp
  LIBS lumarex_services lumarex_core_testing)
add_dependencies(library_storage_tests lumarex-worker lumarex-library lumarex_media_fixtures)
target_compile_definitions(library_storage_tests PRIVATE
  LUMAREX_WORKER_PATH="$<TARGET_FILE:lumarex-worker>"
  LUMAREX_LIBRARY_TOOL="$<TARGET_FILE:lumarex-library>"
  # The fixtures' folder as media_metadata.cmake makes it (that fragment is
  # read after this one).
  LUMAREX_MEDIA_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
