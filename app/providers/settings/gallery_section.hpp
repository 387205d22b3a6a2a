#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "models/display_enumerations.hpp"
#include "models/gallery_preferences.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "providers/settings/settings_section.hpp"

namespace lumarex::settings {

// Layout kept apart from the gallery preferences; only the desktop sidebar
// width so far.
struct LayoutValues {
  std::optional<double> desktopSidebarWidth;

  bool operator==(const LayoutValues&) const = default;
};

// The gallery preferences of each device class, an album's own sort, and the
// desktop sidebar width.
class GallerySection : public SettingsSection {
 public:
  using G = GalleryPreferences;

  // The keys of one device class, after "albums.{class}"; in the order the
  // load reads them and one class's write stores them. A column count that
  // is none is kept as no key.
  static constexpr std::tuple kTable{
      setting(".view_mode", &G::viewMode, EnumByName<CollectionViewMode>{}),
      setting(".grid_style", &G::gridStyle, EnumByName<GridLayoutStyle>{}),
      setting(".auto_column_size", &G::autoColumnSize, EnumByName<AutomaticColumnSize>{}),
      setting(".album_list_auto_column_size", &G::albumListAutoColumnSize, EnumByName<AutomaticColumnSize>{}),
      setting(".album_sort_field", &G::albumSortField, EnumByName<AlbumMediaSortField>{}),
      setting(".album_sort_direction", &G::albumSortDirection, EnumByName<SortDirection>{}),
      setting(".album_thumbnail_overlay_mode", &G::albumThumbnailOverlayMode, EnumByName<AlbumThumbnailOverlayMode>{}),
      setting(".album_thumbnail_overlay_filename", &G::albumThumbnailOverlayShowFileName, Flag{true}),
      setting(".album_thumbnail_overlay_type", &G::albumThumbnailOverlayShowType, Flag{true}),
      setting(".album_thumbnail_overlay_size", &G::albumThumbnailOverlayShowSize, Flag{true}),
      setting(".album_thumbnail_overlay_date", &G::albumThumbnailOverlayShowDate, Flag{true}),
      setting(".media_viewer_cutout_mode", &G::mediaViewerCutoutMode, EnumByName<MediaViewerCutoutMode>{}),
      setting(".media_viewer_rotation_mode", &G::mediaViewerRotationMode, EnumByName<MediaViewerRotationMode>{}),
      setting(".media_viewer_overlay_timeout", &G::mediaViewerOverlayTimeout, EnumByName<MediaViewerOverlayTimeout>{}),
      setting(".media_viewer_overlay_start", &G::mediaViewerOverlayStart, EnumByName<MediaViewerOverlayStart>{}),
      setting(".media_viewer_slideshow_interval", &G::mediaViewerSlideshowInterval,
              EnumByName<MediaViewerSlideshowInterval>{}),
      setting(".media_viewer_slideshow_transition", &G::mediaViewerSlideshowTransition,
              EnumByName<MediaViewerSlideshowTransition>{}),
      setting(".media_viewer_screen_awake_mode", &G::mediaViewerScreenAwakeMode,
              EnumByName<MediaViewerScreenAwakeMode>{}),
      setting(".photo_book_page_tone", &G::photoBookPageTone, EnumByName<PhotoBookPageTone>{}),
      setting(".photo_book_layout_mode", &G::photoBookLayoutMode, EnumByName<PhotoBookLayoutMode>{}),
      setting(".photo_book_page_padding", &G::photoBookPagePadding, EnumByName<PhotoBookPagePadding>{}),
      setting(".columns", &G::columns, OptionalCount{}),
      setting(".album_list_columns", &G::albumListColumns, OptionalCount{}),
  };

  // An album's own sort, after "albums.{class}.sort_override.{encoded id}".
  // An override is found by its field key.
  static constexpr auto kSortOverrideField = setting(".field", &G::albumSortField, EnumByName<AlbumMediaSortField>{});
  static constexpr std::tuple kSortOverrideTable{
      kSortOverrideField,
      setting(".direction", &G::albumSortDirection, EnumByName<SortDirection>{}),
  };

  // Read as stored, used clamped: a width written by hand outside the range
  // stays until the next change.
  static constexpr auto kSidebarWidth =
      setting("layout.desktop.sidebar_width", &LayoutValues::desktopSidebarWidth, BoundedReal{200, 600});
  static constexpr std::tuple kLayoutTable{kSidebarWidth};

  explicit GallerySection(SettingsLink& link);

  // Per class: its gallery keys, for the desktop the layout, then its sort
  // overrides. A sort override key that is not valid percent-encoding
  // throws InvalidKeyEncoding.
  void load(const std::shared_ptr<PreferencesStore>& store);

  GalleryPreferences forDevice(DeviceClass deviceClass) const;
  // Changes a class and writes the whole class, even when nothing changed.
  Task<void> update(DeviceClass deviceClass, GalleryPreferences::Changes changes);

  AlbumMediaSortScope sortScopeForAlbum(const std::string& albumId, DeviceClass deviceClass) const;
  GalleryPreferences sortPreferencesForAlbum(const std::string& albumId, DeviceClass deviceClass) const;
  Task<void> setSortFieldForAlbum(std::string albumId, AlbumMediaSortField field, DeviceClass deviceClass);
  Task<void> setSortDirectionForAlbum(std::string albumId, SortDirection direction, DeviceClass deviceClass);
  Task<void> setSortScope(std::string albumId, DeviceClass deviceClass, AlbumMediaSortScope scope);
  // Moves the overrides of every class, without a notification; answers
  // whether there was one.
  Task<bool> replaceSortOverrideAlbumId(std::string oldId, std::string newId);

  double sidebarWidthForDevice(double defaultWidth) const;
  Task<void> setSidebarWidth(double width);

 private:
  void loadSortOverrides(const std::shared_ptr<PreferencesStore>& store, DeviceClass deviceClass);
  Task<void> writeClass(DeviceClass deviceClass);
  Task<void> storeSortOverride(std::string albumId, DeviceClass deviceClass, GalleryPreferences preferences);
  Task<void> removeSortOverride(std::string albumId, DeviceClass deviceClass);

  std::map<DeviceClass, GalleryPreferences> preferences_;
  std::map<DeviceClass, std::map<std::string, GalleryPreferences>> sortOverrides_;
  LayoutValues layout_;
};

}  // namespace lumarex::settings
