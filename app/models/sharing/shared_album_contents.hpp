#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumarex {

// One media item of a public album.
struct SharedAlbumItem {
  std::string id;
  std::string fileName;
  std::optional<std::string> previewUrl;
  std::optional<std::string> thumbnailUrl;
  // Only the kind "video", exactly; anything else is a photo.
  bool isVideo = false;

  static SharedAlbumItem fromJson(const nlohmann::ordered_json& map);
  bool operator==(const SharedAlbumItem&) const = default;
};

// What a visitor of a public link sees: the album's title and its media.
struct SharedAlbumContents {
  std::string title;
  std::vector<SharedAlbumItem> media;

  static SharedAlbumContents fromJson(const nlohmann::ordered_json& map);
  bool operator==(const SharedAlbumContents&) const = default;
};

}  // namespace lumarex
