# The album store over real folders and real boxes, its name and cover
# rules, and lumarex-library scan as a process.
lumarex_test(album_store_tests unit
  SOURCES
    unit/media/library/album_names_test.cpp
    unit/models/album_cover_choice_test.cpp
    unit/repositories/albums/album_creation_test.cpp
    unit/repositories/albums/album_edits_test.cpp
    unit/repositories/albums/album_file_operations_test.cpp
    unit/repositories/albums/album_purge_test.cpp
    unit/repositories/albums/album_sync_file_operations_test.cpp
    unit/repositories/albums/album_sync_operations_test.cpp
    unit/repositories/albums/album_repository_test.cpp
    unit/repositories/albums/library_scan_tool_test.cpp
  LIBS lumarex_repositories lumarex_core_testing)
add_dependencies(album_store_tests lumarex-library)
target_compile_definitions(album_store_tests PRIVATE LUMAREX_LIBRARY_TOOL="$<TARGET_FILE:lumarex-library>")

# Moves and imports killed at every step, each in a child process, and the
# next start; apart from the album store's tests so the two run side by side.
lumarex_test(library_kill_tests unit
  SOURCES
    unit/repositories/albums/album_kills_test.cpp
  LIBS lumarex_repositories lumarex_core_testing)
