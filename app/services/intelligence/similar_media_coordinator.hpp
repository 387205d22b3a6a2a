#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "services/intelligence/duplicate_finder.hpp"
#include "services/intelligence/perceptual_hash_source_io.hpp"
#include "services/intelligence/similar_media_finder.hpp"

namespace lumarex {

class MediaHashRepository;

enum class SimilarSearchPhase { exact, hashing, grouping };

struct SimilarMediaProgress {
  SimilarSearchPhase phase = SimilarSearchPhase::exact;
  int done = 0;
  int total = 0;
  bool operator==(const SimilarMediaProgress&) const = default;
};

// Given a media file path: its hash, none for a failure for good; throws
// TransientHashFailure when it may pass.
using SingleHashSource = std::function<Task<std::optional<PerceptualHash>>(std::string path)>;
// An outcome per path, same order.
using BatchHashSource = std::function<Task<std::vector<PerceptualHashOutcome>>(std::vector<std::string> paths)>;

// What one search is given besides the items.
struct SimilarMediaSearch {
  // The two content hashes of the exact stage.
  ContentHash quickHash;
  ContentHash fullHash;
  // The store of perceptual hashes; used only with a hash source.
  MediaHashRepository* hashes = nullptr;
  IsCancelled isCancelled = [] { return false; };
  std::function<void(const SimilarMediaProgress&)> onProgress = [](const SimilarMediaProgress&) {};
  // Without either source only byte-identical copies are found; the batch
  // source goes first when both are given.
  SingleHashSource perceptualHash;
  BatchHashSource perceptualHashBatch;
  // The thumbnail quality level the sources hash: stored hashes of another
  // level are dropped before the search reads them.
  int thumbnailLevel = 2;
};

// Pictures hashed in one batch: one worker run and one store write each.
inline constexpr std::size_t kSimilarSearchBatch = 64;

// The search behind the duplicates and cleanup screens: byte-identical
// groups first (`identical`), then, with a hash source, look-alike pictures
// (`nearIdentical`) without the exact groups' removable copies. Stored
// hashes are reused by "path|size", new ones stored once per batch;
// transient failures are not stored and are tried again next time. Asked to
// stop, it returns the identical groups complete so far and no near groups;
// what was hashed is kept. Errors of the store, of the content hashes, or
// other than TransientHashFailure from the single source end it.
Task<std::vector<SimilarMediaGroup>> findSimilarMedia(std::vector<AlbumMediaItem> items, SimilarMediaSearch search);

}  // namespace lumarex
