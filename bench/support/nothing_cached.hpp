#pragma once

#include "media/thumbnails/local_image_thumbnail_cache.hpp"

namespace lumarex::bench {

// A thumbnail cache with nothing in it: a viewer page decodes its file
// itself, as when it opens before any thumbnail exists.
class NothingCached final : public LocalImageThumbnailCache {
 public:
  Task<std::optional<std::string>> resolveThumbnailPath(std::string, std::stop_token) override {
    co_return std::nullopt;
  }
  Task<std::optional<std::string>> resolveDisplayPath(std::string, std::stop_token) override { co_return std::nullopt; }
  Task<std::optional<std::string>> resolveThumbnailPathForHashing(std::string) override { co_return std::nullopt; }
  Task<void> prewarmThumbnails(std::vector<LocalImagePrewarmRequest>) override { co_return; }
  void updateProfile(const LocalImageThumbnailCacheProfile&) override {}
  Task<LocalImageThumbnailCacheStatus> getStatus() override { co_return LocalImageThumbnailCacheStatus{}; }
  Task<void> clear() override { co_return; }
};

}  // namespace lumarex::bench
