#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/intelligence/perceptual_hash.hpp"

// Perceptual hashes of media files, always taken from the small thumbnail
// the thumbnail cache makes for hashing, never from the file itself, so
// pictures of any format and size cost the same small decode.
namespace lumarex {

class KillableWorker;
class LocalImageThumbnailCache;

// A hash that cannot be had now but may be later: the thumbnail is not
// ready, missing or unreadable.
class TransientHashFailure : public std::runtime_error {
 public:
  explicit TransientHashFailure(std::string cause)
      : std::runtime_error("TransientHashFailure(" + cause + ")"), cause_(std::move(cause)) {}
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

// One path of a batch: transient (try again at a later search, record
// nothing), a failure for good (not transient, no hash) or a hash.
struct PerceptualHashOutcome {
  bool transient = false;
  std::optional<PerceptualHash> hash;
  bool operator==(const PerceptualHashOutcome&) const = default;
};

// How long one batch of `count` thumbnails may take in the helper before it
// is killed: a file that hangs (a thumbnail on a stalled mount) must not
// hold the search for ever.
constexpr std::chrono::milliseconds hashBatchDeadline(std::size_t count) {
  return std::chrono::milliseconds(2000 + 50 * static_cast<long long>(count));
}

// The hash sources over one thumbnail cache; batches run in `lumarex-worker`.
// Lives on the UI thread.
class PerceptualHashSource {
 public:
  PerceptualHashSource(LocalImageThumbnailCache& thumbnails, KillableWorker& worker)
      : thumbnails_(thumbnails), worker_(worker) {}

  // The hashing thumbnail of a media file, or none when the cache can make
  // none; an error of the cache is thrown again as TransientHashFailure.
  Task<std::optional<std::string>> thumbnailFor(std::string path);
  // The hash of a media file, decoded in the calling thread; none when it
  // has no thumbnail or its thumbnail does not decode. Throws only
  // TransientHashFailure.
  Task<std::optional<PerceptualHash>> hashFromThumbnail(std::string path);
  // An outcome per path, same order. Thumbnails are resolved one after the
  // other, then hashed in one helper run with a deadline; a helper that
  // fails, is killed or answers garbage makes every file of the batch
  // transient. Never throws for one file.
  Task<std::vector<PerceptualHashOutcome>> hashBatchFromThumbnails(std::vector<std::string> paths);

 private:
  LocalImageThumbnailCache& thumbnails_;
  KillableWorker& worker_;
};

}  // namespace lumarex
