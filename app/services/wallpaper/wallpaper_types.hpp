#pragma once

#include <string_view>

namespace lumarex {

// How this machine lets a picture become the desktop background.
enum class WallpaperMode { systemCrop, inAppCrop, photosLibrary, unsupported };

struct WallpaperTarget {
  WallpaperMode mode = WallpaperMode::unsupported;
  // The screen in device pixels.
  int screenWidth = 0;
  int screenHeight = 0;

  bool operator==(const WallpaperTarget&) const = default;
};

inline constexpr WallpaperTarget kUnsupportedWallpaperTarget{WallpaperMode::unsupported, 0, 0};

enum class WallpaperApplyResult { applied, savedToPhotos, cancelled, needsCrop, unavailable, failed };

enum class LinuxDesktop { gnome, cinnamon, mate, kde, xfce, lxqt, lxde, unknown };

// The words a setter answers with.
namespace wallpaper_words {
inline constexpr std::string_view applied = "applied";
inline constexpr std::string_view savedToPhotos = "savedToPhotos";
inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view needsCrop = "needsCrop";
inline constexpr std::string_view unavailable = "unavailable";
inline constexpr std::string_view failed = "failed";
}  // namespace wallpaper_words

}  // namespace lumarex
