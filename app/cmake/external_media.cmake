# Files opened from outside, and the library records and media kinds they
# are built from.
target_sources(lumarex_core PRIVATE
  models/album_media_item.cpp
  models/album_media_type.cpp
  common/library/media_kinds.cpp
  services/external_media/external_media_open.cpp
  services/external_media/external_media_open_service.cpp
)
target_link_libraries(lumarex_core PUBLIC lumarex_engine)
