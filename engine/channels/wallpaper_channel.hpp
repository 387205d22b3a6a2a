#pragma once

// The names on the wallpaper channel, the same for the runner and the app:
// how this desktop takes a picture as its background.

namespace lumarex::engine::wallpaper_channel {

inline constexpr const char* kName = "lumarex/wallpaper";

// Called by the app; answers the description map.
inline constexpr const char* kDescribe = "describe";

// Keys of the description map.
inline constexpr const char* kMode = "mode";
inline constexpr const char* kScreenWidth = "screenWidth";
inline constexpr const char* kScreenHeight = "screenHeight";

// Values of "mode".
inline constexpr const char* kSystemCrop = "systemCrop";
inline constexpr const char* kInAppCrop = "inAppCrop";
inline constexpr const char* kPhotosLibrary = "photosLibrary";

}  // namespace lumarex::engine::wallpaper_channel
