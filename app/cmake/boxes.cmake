# Key-value boxes, the instance lock, the install marker, the box opener and
# the preferences store.
target_sources(lumarex_core PRIVATE
  common/box_store/box.cpp
  common/box_store/box_codec.cpp
  common/box_store/box_file.cpp
  common/box_store/box_index.cpp
  common/box_store/large_memory.cpp
  common/box_store/box_store.cpp
  common/box_store/file_lock.cpp
)
target_link_libraries(lumarex_core PUBLIC ZLIB::ZLIB)
target_sources(lumarex_core PRIVATE
  common/instance/app_box_opener.cpp
  common/instance/app_instance_lock.cpp
  common/instance/app_preferences.cpp
  common/instance/install_marker.cpp
  common/preferences/json_preferences_store.cpp
)
