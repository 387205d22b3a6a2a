#pragma once

#include <optional>
#include <string>

namespace lumarex {

// A file to put into an album, from a path or from bytes in memory; a
// source path wins over bytes.
struct ImportedAsset {
  std::string name;
  std::optional<std::string> path;
  std::optional<std::string> bytes;

  bool hasPath() const { return path && !path->empty(); }

  bool operator==(const ImportedAsset&) const = default;
};

}  // namespace lumarex
