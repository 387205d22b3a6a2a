#pragma once

#include <string>

namespace lumarex {

// The quality of local thumbnails at one of the five levels the user picks.
struct LocalImageThumbnailCacheProfile {
  int level = 2;          // 0..4
  int longestSide = 320;  // pixels
  int jpegQuality = 78;   // 1..100

  // "l2-s320-q78": names the thumbnail files of this profile.
  std::string cacheKey() const;

  // Two profiles are the same when their keys are.
  bool operator==(const LocalImageThumbnailCacheProfile& other) const { return cacheKey() == other.cacheKey(); }
};

// The fixed profile of a level, clamped to 0..4.
LocalImageThumbnailCacheProfile thumbnailCacheProfileForLevel(int level);

}  // namespace lumarex
