#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "themes/app_theme_variant.hpp"

// The enumerations whose values the settings store keeps, each with the text
// it is stored under. The stored texts are part of the preference file's
// format: some differ from the value names on purpose (a theme `darker` is
// stored as "black", `black` as "true_black").
namespace lumarex {

enum class MediaViewerBackground { white, cream, grey, darkGrey, black };
enum class CollectionViewMode { grid, list };
enum class GridLayoutStyle { standard, masonry, masonryWidth, masonryMixed };
enum class AutomaticColumnSize { small, mediumSmall, medium, mediumLarge, big };
enum class AlbumMediaSortField { dateTakenThenModified, modifiedDate, dateTaken, size, name };
enum class SortDirection { ascending, descending };
enum class AlbumThumbnailOverlayMode { none, custom };
enum class MediaViewerCutoutMode { avoid, mediaOnly, edgeToEdge };
enum class MediaViewerRotationMode { system, portrait, landscape, sensor };
enum class MediaViewerOverlayTimeout { never, seconds2, seconds5, seconds10, seconds30, minute1 };
enum class MediaViewerOverlayStart { visible, hidden };
enum class MediaViewerSlideshowInterval { seconds2, seconds5, seconds10, seconds20, seconds30, seconds45, seconds60 };
enum class MediaViewerSlideshowTransition { slide, fade, zoomIn, zoomOut };
enum class MediaViewerScreenAwakeMode { system, seconds10, seconds30, minute1, minutes10, indefinitely };
enum class PhotoBookPageTone { light, dark };
// `automatic` is the "auto" layout (a C++ keyword cannot name it).
enum class PhotoBookLayoutMode { automatic, singlePage };
enum class PhotoBookPagePadding { level1, level2, level3, level4, level5 };

// Whether a sort choice applies to one album only or to the device class as a
// whole; derived, never stored.
enum class AlbumMediaSortScope { currentAlbum, allAlbums };

// Values in declaration order with their stored texts; a missing or unknown
// stored text reads as `fallback`.
template <typename E, std::size_t N>
struct EnumStorageTable {
  using Enum = E;
  static constexpr std::size_t size = N;

  static constexpr E value(std::size_t index) { return static_cast<E>(index); }
  static constexpr std::array<E, N> values() {
    std::array<E, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = value(i);
    return out;
  }
};

template <typename E>
struct EnumStorage;

namespace detail {
template <typename... Names>
constexpr std::size_t countNames(Names...) {
  return sizeof...(Names);
}
}  // namespace detail

#define LUMAREX_ENUM_STORAGE(E, FALLBACK, ...)                                                        \
  template <>                                                                                         \
  struct EnumStorage<E> : EnumStorageTable<E, detail::countNames(__VA_ARGS__)> {                      \
    static constexpr std::array<std::string_view, size> names{__VA_ARGS__};                           \
    static constexpr E fallback = E::FALLBACK;                                                        \
    static constexpr std::string_view storageName(E v) { return names[static_cast<std::size_t>(v)]; } \
    static constexpr E fromStorage(std::optional<std::string_view> text) {                            \
      if (!text) return fallback;                                                                     \
      for (std::size_t i = 0; i < size; ++i)                                                          \
        if (names[i] == *text) return value(i);                                                       \
      return fallback;                                                                                \
    }                                                                                                 \
  };                                                                                                  \
  using E##Storage = EnumStorage<E>

LUMAREX_ENUM_STORAGE(AppThemeVariant, system, "system", "light", "dark", "midnight", "cream", "black", "true_black",
                     "high_contrast");
LUMAREX_ENUM_STORAGE(MediaViewerBackground, black, "white", "cream", "grey", "dark_grey", "black");
LUMAREX_ENUM_STORAGE(CollectionViewMode, grid, "grid", "list");
LUMAREX_ENUM_STORAGE(GridLayoutStyle, standard, "standard", "masonry", "masonry_width", "masonry_mixed");
LUMAREX_ENUM_STORAGE(AutomaticColumnSize, mediumSmall, "small", "medium_small", "medium", "medium_large", "big");
LUMAREX_ENUM_STORAGE(AlbumMediaSortField, modifiedDate, "date_taken_then_modified", "modified_date", "date_taken",
                     "size", "name");
LUMAREX_ENUM_STORAGE(SortDirection, descending, "ascending", "descending");
LUMAREX_ENUM_STORAGE(AlbumThumbnailOverlayMode, none, "none", "custom");
LUMAREX_ENUM_STORAGE(MediaViewerCutoutMode, mediaOnly, "avoid", "media_only", "edge_to_edge");
LUMAREX_ENUM_STORAGE(MediaViewerRotationMode, system, "system", "portrait", "landscape", "sensor");
LUMAREX_ENUM_STORAGE(MediaViewerOverlayTimeout, seconds10, "never", "2s", "5s", "10s", "30s", "60s");
LUMAREX_ENUM_STORAGE(MediaViewerOverlayStart, visible, "visible", "hidden");
LUMAREX_ENUM_STORAGE(MediaViewerSlideshowInterval, seconds5, "2s", "5s", "10s", "20s", "30s", "45s", "60s");
LUMAREX_ENUM_STORAGE(MediaViewerSlideshowTransition, slide, "slide", "fade", "zoom_in", "zoom_out");
LUMAREX_ENUM_STORAGE(MediaViewerScreenAwakeMode, system, "system", "10s", "30s", "60s", "600s", "indefinitely");
LUMAREX_ENUM_STORAGE(PhotoBookPageTone, light, "light", "dark");
LUMAREX_ENUM_STORAGE(PhotoBookLayoutMode, automatic, "auto", "single");
LUMAREX_ENUM_STORAGE(PhotoBookPagePadding, level3, "1", "2", "3", "4", "5");

#undef LUMAREX_ENUM_STORAGE

template <typename E>
constexpr std::string_view storageName(E value) {
  return EnumStorage<E>::storageName(value);
}

template <typename E>
constexpr E fromStorage(std::optional<std::string_view> text) {
  return EnumStorage<E>::fromStorage(text);
}

// The colour behind the media in the viewers, opaque ARGB.
std::uint32_t mediaViewerBackgroundColor(MediaViewerBackground background);

// The times of the viewers' settings, for the viewer and the photo book alike.
// How long the overlay stays up untouched; none: until the user hides it.
std::optional<std::chrono::milliseconds> overlayTimeoutDuration(MediaViewerOverlayTimeout timeout);
// The time each picture of a slideshow stays.
std::chrono::milliseconds slideshowIntervalDuration(MediaViewerSlideshowInterval interval);
// How long the screen stays awake after the last interaction; none for
// `system` (the system decides) and for `indefinitely` (awake while open).
std::optional<std::chrono::milliseconds> screenAwakeDuration(MediaViewerScreenAwakeMode mode);

// Tile width bounds of an automatic grid, in logical pixels.
double minTileWidth(AutomaticColumnSize size);
double maxTileWidth(AutomaticColumnSize size);

// The class of a layout, chosen from its width in logical pixels.
enum class DeviceClass { mobile, tablet, desktop };
inline constexpr std::array<DeviceClass, 3> kDeviceClasses{DeviceClass::mobile, DeviceClass::tablet,
                                                           DeviceClass::desktop};

// "mobile", "tablet", "desktop": part of the preference keys.
std::string_view deviceClassName(DeviceClass deviceClass);
// "dateTakenThenModified", "modifiedDate", ...: the names the listing cache
// and the automatic cover record write.
std::string_view sortFieldValueName(AlbumMediaSortField field);

// 1280 or more is desktop, 900 or more tablet, anything else (a width that is
// not a number too) mobile.
DeviceClass deviceClassForWidth(double width);

}  // namespace lumarex
