lumarex_test(boxes_tests unit
  SOURCES
    unit/boxes/box_codec_test.cpp
    unit/boxes/box_store_test.cpp
  LIBS lumarex_core)
