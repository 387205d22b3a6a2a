#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "media/thumbnails/shared_outcome.hpp"

namespace lumarex::testing {

// A thumbnail cache whose answers the test gives: each request waits until
// `answerThumbnail` / `answerDisplay` is called for its path (or answers at
// once when the answer was given before). Counts the requests.
class FakeThumbnailCache final : public LocalImageThumbnailCache {
 public:
  using Answer = std::optional<std::string>;

  void answerThumbnail(const std::string& path, Answer answer) { thumbnails_[path].complete(std::move(answer)); }
  void answerDisplay(const std::string& path, Answer answer) { displays_[path].complete(std::move(answer)); }

  Task<Answer> resolveThumbnailPath(std::string path, std::stop_token = {}) override {
    thumbnailRequests.push_back(path);
    co_return co_await thumbnails_[path];
  }
  Task<Answer> resolveDisplayPath(std::string path, std::stop_token = {}) override {
    displayRequests.push_back(path);
    co_return co_await displays_[path];
  }
  Task<Answer> resolveThumbnailPathForHashing(std::string path) override {
    hashingRequests.push_back(path);
    if (const auto error = hashingErrors_.find(path); error != hashingErrors_.end()) {
      throw std::runtime_error(error->second);
    }
    co_return co_await resolveThumbnailPath(std::move(path));
  }
  // The hashing look-up of `path` fails with this error, as a thumbnail job
  // that failed does.
  void failHashing(const std::string& path, std::string error) { hashingErrors_[path] = std::move(error); }
  Task<void> prewarmThumbnails(std::vector<LocalImagePrewarmRequest> requests) override {
    prewarmRequests.push_back(std::move(requests));
    co_return;
  }
  void updateProfile(const LocalImageThumbnailCacheProfile& profile) override { this->profile = profile; }
  Task<LocalImageThumbnailCacheStatus> getStatus() override { co_return LocalImageThumbnailCacheStatus{}; }
  Task<void> clear() override { co_return; }

  std::vector<std::string> thumbnailRequests;
  std::vector<std::string> displayRequests;
  std::vector<std::string> hashingRequests;
  std::vector<std::vector<LocalImagePrewarmRequest>> prewarmRequests;
  LocalImageThumbnailCacheProfile profile;

 private:
  std::map<std::string, SharedOutcome<Answer>> thumbnails_;
  std::map<std::string, SharedOutcome<Answer>> displays_;
  std::map<std::string, std::string> hashingErrors_;
};

}  // namespace lumarex::testing
