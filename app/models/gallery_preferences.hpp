#pragma once

#include <cstdint>
#include <optional>

#include "models/display_enumerations.hpp"

namespace lumarex {

// The viewing preferences that are kept once per device class. A value
// record: make a changed copy with `copyWith`.
struct GalleryPreferences {
  CollectionViewMode viewMode = CollectionViewMode::grid;
  GridLayoutStyle gridStyle = GridLayoutStyle::standard;
  AutomaticColumnSize autoColumnSize = AutomaticColumnSize::mediumSmall;           // media grid of an album
  AutomaticColumnSize albumListAutoColumnSize = AutomaticColumnSize::mediumSmall;  // grid of albums
  AlbumMediaSortField albumSortField = AlbumMediaSortField::modifiedDate;
  SortDirection albumSortDirection = SortDirection::descending;
  AlbumThumbnailOverlayMode albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::none;
  bool albumThumbnailOverlayShowFileName = true;
  bool albumThumbnailOverlayShowType = true;
  bool albumThumbnailOverlayShowSize = true;
  bool albumThumbnailOverlayShowDate = true;
  MediaViewerCutoutMode mediaViewerCutoutMode = MediaViewerCutoutMode::mediaOnly;
  MediaViewerRotationMode mediaViewerRotationMode = MediaViewerRotationMode::system;
  MediaViewerOverlayTimeout mediaViewerOverlayTimeout = MediaViewerOverlayTimeout::seconds10;
  MediaViewerOverlayStart mediaViewerOverlayStart = MediaViewerOverlayStart::visible;
  MediaViewerSlideshowInterval mediaViewerSlideshowInterval = MediaViewerSlideshowInterval::seconds5;
  MediaViewerSlideshowTransition mediaViewerSlideshowTransition = MediaViewerSlideshowTransition::slide;
  MediaViewerScreenAwakeMode mediaViewerScreenAwakeMode = MediaViewerScreenAwakeMode::system;
  PhotoBookPageTone photoBookPageTone = PhotoBookPageTone::light;
  PhotoBookLayoutMode photoBookLayoutMode = PhotoBookLayoutMode::automatic;
  PhotoBookPagePadding photoBookPagePadding = PhotoBookPagePadding::level3;
  // A fixed column count; none means automatic columns from the tile size.
  std::optional<std::int64_t> columns;           // media grid
  std::optional<std::int64_t> albumListColumns;  // grid of albums

  // The fields to replace; an absent field keeps its value. Only the clear
  // flags can make a column count none.
  struct Changes {
    std::optional<CollectionViewMode> viewMode;
    std::optional<GridLayoutStyle> gridStyle;
    std::optional<AutomaticColumnSize> autoColumnSize;
    std::optional<AutomaticColumnSize> albumListAutoColumnSize;
    std::optional<AlbumMediaSortField> albumSortField;
    std::optional<SortDirection> albumSortDirection;
    std::optional<AlbumThumbnailOverlayMode> albumThumbnailOverlayMode;
    std::optional<bool> albumThumbnailOverlayShowFileName;
    std::optional<bool> albumThumbnailOverlayShowType;
    std::optional<bool> albumThumbnailOverlayShowSize;
    std::optional<bool> albumThumbnailOverlayShowDate;
    std::optional<MediaViewerCutoutMode> mediaViewerCutoutMode;
    std::optional<MediaViewerRotationMode> mediaViewerRotationMode;
    std::optional<MediaViewerOverlayTimeout> mediaViewerOverlayTimeout;
    std::optional<MediaViewerOverlayStart> mediaViewerOverlayStart;
    std::optional<MediaViewerSlideshowInterval> mediaViewerSlideshowInterval;
    std::optional<MediaViewerSlideshowTransition> mediaViewerSlideshowTransition;
    std::optional<MediaViewerScreenAwakeMode> mediaViewerScreenAwakeMode;
    std::optional<PhotoBookPageTone> photoBookPageTone;
    std::optional<PhotoBookLayoutMode> photoBookLayoutMode;
    std::optional<PhotoBookPagePadding> photoBookPagePadding;
    std::optional<std::int64_t> columns;
    std::optional<std::int64_t> albumListColumns;
    bool clearColumns = false;
    bool clearAlbumListColumns = false;
  };

  GalleryPreferences copyWith(const Changes& changes) const;

  bool operator==(const GalleryPreferences&) const = default;
};

// What every device class holds until the settings are loaded.
inline constexpr GalleryPreferences kBuiltInGalleryPreferences{};

}  // namespace lumarex
