#pragma once

#include <string>

#include "media/image/media_transform.hpp"

namespace lumarex {

// Where an edit of a library file put its result.
struct AlbumMediaTransformOutcome {
  // The file that now holds the result.
  std::string path;
  MediaTransformMethod method = MediaTransformMethod::reencoded;
  // Written beside the item instead of over it.
  bool isNewFile = false;
  // Given a new name because its format changed (a HEIF edit becomes JPEG).
  bool formatChanged = false;

  bool operator==(const AlbumMediaTransformOutcome&) const = default;
};

}  // namespace lumarex
