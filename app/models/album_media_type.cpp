/*
 * Builds the diagnostic text of a media type from its stored name.
 */
#include "models/album_media_type.hpp"

namespace lumarex {

std::string toString(AlbumMediaType type) {
  return std::string("AlbumMediaType.") + std::string(AlbumMediaTypeStorage::storageName(type));
}

}  // namespace lumarex
