# Key-value boxes, the instance lock, the install marker, the box opener and
# the preferences store.
target_sources(lumarex_core PRIVATE
  common/box_store/box.cpp
  common/box_store/box_codec.cpp
  common/box_store/box_file.cpp
  common/box_store/box_store.cpp
)
target_link_libraries(lumarex_core PUBLIC ZLIB::ZLIB)
