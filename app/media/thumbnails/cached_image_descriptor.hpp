#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "media/thumbnails/thumbnail_cache_profile.hpp"

// Who a source file is, and the names of its cache files.
namespace lumarex {

// The layout version in every cache file name: files of another version
// never match a lookup and are removed as outdated variants.
inline constexpr std::string_view kThumbnailCacheLayoutVersion = "v4";

struct CachedImageDescriptor {
  std::string sourcePath;  // as the caller gave it
  std::string sourceHash;  // SHA-1 of the path's bytes, 40 lower-case hex digits
  std::int64_t sizeBytes = 0;
  std::int64_t modifiedMillis = 0;  // since the epoch, rounded down

  // From the path and one stat of the file (following links); none when it
  // is not a regular file or cannot be read.
  static std::optional<CachedImageDescriptor> fromSource(const std::string& sourcePath);
  static CachedImageDescriptor of(std::string sourcePath, std::int64_t sizeBytes, std::int64_t modifiedMillis);

  // Path, size and modification time: a new value means a new version.
  std::string identityKey() const;
  // Hash, size, milliseconds and the layout version.
  std::string sourceVersionPrefix() const;
  std::string thumbnailVariantPrefix(const LocalImageThumbnailCacheProfile& profile) const;
  std::string thumbnailFileName(const LocalImageThumbnailCacheProfile& profile) const;
  std::filesystem::path thumbnailPath(const std::filesystem::path& directory,
                                      const LocalImageThumbnailCacheProfile& profile) const;
  std::string thumbnailJobKey(const LocalImageThumbnailCacheProfile& profile) const;
  std::string displayProxyKey() const;
  std::filesystem::path displayProxyPath(const std::filesystem::path& directory) const;

  bool operator==(const CachedImageDescriptor&) const = default;
};

std::string sha1Hex(std::string_view bytes);

// A fresh temporary sibling of `target`: its name without the extension,
// ".", a random base-36 token, ".part" and the extension, so a converter
// still sees the ending it writes.
std::filesystem::path cachePartPathFor(const std::filesystem::path& target);
// True for a name whose part before its last extension ends in ".part".
bool isCachePart(std::string_view fileName);

// The cache's own video list, which decides the frame-grab route.
bool isVideoPath(std::string_view path);
bool isHighEfficiencyImagePath(std::string_view path);

// The tile side rounded up to one of the eight decode steps (96 to 512);
// below 1 gives 192.
int normalizeThumbnailLongestSide(int side);

}  // namespace lumarex
