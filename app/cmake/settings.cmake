# Settings store, gallery preferences, locale choice and the small pieces of
# the thumbnail, sync and intelligence areas that the settings use.
target_sources(lumarex_core PRIVATE
  core/local_time.cpp
  models/display_enumerations.cpp
  models/gallery_preferences.cpp
  common/layout/auto_grid_columns.cpp
  common/locale/app_locale.cpp
  common/thumbnails/thumbnail_cache_profile.cpp
  common/sync/sync_tuning.cpp
  common/intelligence/on_this_day_settings.cpp
  common/intelligence/media_place_name.cpp
  common/intelligence/home_location.cpp
  providers/album_id_encoding.cpp
  providers/default_albums_folder.cpp
  providers/settings_provider.cpp
  providers/settings/setting.cpp
  providers/settings/setting_codecs.cpp
  providers/settings/settings_link.cpp
  providers/settings/appearance_section.cpp
  providers/settings/library_section.cpp
  providers/settings/sync_section.cpp
  providers/settings/intelligence_section.cpp
  providers/settings/gallery_section.cpp
)
