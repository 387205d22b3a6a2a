/*
 * Turns a quality level into one of five fixed size and JPEG-quality pairs, and a profile into the
 * key text that also decides equality.
 */
#include "media/thumbnails/thumbnail_cache_profile.hpp"

#include <algorithm>
#include <array>

namespace lumarex {

std::string LocalImageThumbnailCacheProfile::cacheKey() const {
  return "l" + std::to_string(level) + "-s" + std::to_string(longestSide) + "-q" + std::to_string(jpegQuality);
}

LocalImageThumbnailCacheProfile thumbnailCacheProfileForLevel(int level) {
  static constexpr std::array<LocalImageThumbnailCacheProfile, 5> kProfiles{{
      {0, 128, 55},
      {1, 200, 68},
      {2, 320, 78},
      {3, 480, 85},
      {4, 640, 90},
  }};
  // Level 7 reads row 4 and level -1 reads row 0, so the index never leaves the table.
  return kProfiles[static_cast<std::size_t>(std::clamp(level, 0, 4))];
}

}  // namespace lumarex
