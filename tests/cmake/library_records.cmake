lumarex_test(library_records_tests unit
  SOURCES
    unit/models/album_media_item_test.cpp
    unit/models/album_test.cpp
    unit/models/media_kinds_test.cpp
    unit/models/media_order_test.cpp
    unit/media/library/media_paths_test.cpp
    unit/models/library_tool_test.cpp
  LIBS lumarex_models)

# The library tool is run as a real program.
target_compile_definitions(library_records_tests PRIVATE LUMAREX_LIBRARY_TOOL="$<TARGET_FILE:lumarex-library>")
add_dependencies(library_records_tests lumarex-library)
