/*
 * Recognises captures the library already holds by their second and pixel size. The constructor
 * files each fingerprint under up to two string keys, and claim looks an offered one up by the
 * same keys and marks the entry it picks, so that entry can't match again.
 * buildLibraryCaptureIndex reads the fingerprints on a worker first and then constructs the index
 * from them.
 */
#include "media/metadata/library_capture_index.hpp"

#include <algorithm>
#include <array>

#include "core/on_worker.hpp"

namespace lumarex::metadata {
namespace {

// The two letters keep clocks and kinds apart: a video at wall second 100 gives "wv100", an image
// at UTC second 100 "ui100".
std::string keyOf(char clock, bool video, std::int64_t second) {
  std::string key{clock, video ? 'v' : 'i'};
  key += std::to_string(second);
  return key;
}

// Compares long side with long side, so 4032x3024 equals 3024x4032.
bool sameSize(const CaptureFingerprint& a, const CaptureFingerprint& b) {
  return std::max(a.width, a.height) == std::max(b.width, b.height) &&
         std::min(a.width, a.height) == std::min(b.width, b.height);
}

}  // namespace

LibraryCaptureIndex::LibraryCaptureIndex(const std::vector<CaptureFingerprint>& fingerprints) {
  for (const auto& print : fingerprints) {
    if (!print.wall && !print.utc) continue;
    auto entry = std::make_shared<Entry>(Entry{print, false});
    ++length_;
    if (print.wall) byKey_[keyOf('w', print.video, *print.wall)].push_back(entry);
    if (print.utc) byKey_[keyOf('u', print.video, *print.utc)].push_back(entry);
  }
}

std::shared_ptr<LibraryCaptureIndex> LibraryCaptureIndex::empty() {
  // Nothing is ever filed in it, so claims leave it unchanged.
  static const auto shared = std::make_shared<LibraryCaptureIndex>();
  return shared;
}

bool LibraryCaptureIndex::claim(const CaptureFingerprint& print) {
  if (!print.wall && !print.utc) return false;
  // The exact second comes first, so a neighbouring one is tried only when it gave no entry of
  // equal size. An image uses just the first offset.
  static constexpr std::array<int, 3> kVideoOffsets{0, -1, 1};
  const std::size_t offsets = print.video ? kVideoOffsets.size() : 1;
  Entry* fallback = nullptr;
  const auto visit = [&](const std::string& key) {
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) return false;
    for (const auto& entry : found->second) {
      if (entry->claimed) continue;
      const auto& candidate = entry->fingerprint;
      // An entry whose size is known but different is passed over altogether; it never becomes the
      // fallback.
      if (candidate.width < 1 || candidate.height < 1 || print.width < 1 || print.height < 1) {
        if (!fallback) fallback = entry.get();
      } else if (sameSize(candidate, print)) {
        entry->claimed = true;
        return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < offsets; ++i) {
    const int offset = kVideoOffsets[i];
    if (print.wall && visit(keyOf('w', print.video, *print.wall + offset))) return true;
    if (print.utc && visit(keyOf('u', print.video, *print.utc + offset))) return true;
  }
  // Reached only after every key failed to give an equal size, so a video of equal size one second
  // off wins over one of unknown size at the exact second.
  if (!fallback) return false;
  fallback->claimed = true;
  return true;
}

Task<std::vector<CaptureFingerprint>> readPlatformCaptureFingerprints(std::vector<std::string> paths) {
  std::vector<CaptureFingerprint> prints;
  for (std::size_t start = 0; start < paths.size(); start += kCaptureFingerprintChunk) {
    const auto end = std::min(paths.size(), start + kCaptureFingerprintChunk);
    std::vector<std::string> chunk(paths.begin() + static_cast<std::ptrdiff_t>(start),
                                   paths.begin() + static_cast<std::ptrdiff_t>(end));
    // The chunk is moved into the lambda, so the worker owns its paths. Awaiting inside the loop
    // keeps the results in path order.
    auto found = co_await onWorker(Lane::io, [chunk = std::move(chunk)] {
      std::vector<CaptureFingerprint> out;
      for (const auto& path : chunk)
        if (auto print = readCaptureFingerprint(path)) out.push_back(*print);
      return out;
    });
    prints.insert(prints.end(), found.begin(), found.end());
  }
  co_return prints;
}

Task<std::shared_ptr<LibraryCaptureIndex>> buildLibraryCaptureIndex(std::vector<std::string> paths) {
  if (paths.empty()) co_return LibraryCaptureIndex::empty();
  const auto prints = co_await readPlatformCaptureFingerprints(std::move(paths));
  co_return std::make_shared<LibraryCaptureIndex>(prints);
}

}  // namespace lumarex::metadata
