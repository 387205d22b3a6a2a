#pragma once

#include <optional>
#include <string>

namespace lumarex {

// Small path and text helpers the album operations share.

// A path or name that is there and not empty.
inline bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

inline std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The folder holding `path`: "." for a bare name, "/" for a file at the root.
inline std::string parentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace lumarex
