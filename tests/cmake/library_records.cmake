lumarex_test(library_records_tests unit
  SOURCES
    unit/library_records/album_media_item_test.cpp
    unit/library_records/media_kinds_test.cpp
  LIBS lumarex_models)
