#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/task.hpp"
#include "media/metadata/capture_fingerprint.hpp"

// The capture fingerprints of the files already in the library, so that a
// device asset offered for import is recognised and claimed at most once.
// Built and claimed on the loop's thread; not shared between threads.
namespace lumarex::metadata {

class LibraryCaptureIndex {
 public:
  LibraryCaptureIndex() = default;
  explicit LibraryCaptureIndex(const std::vector<CaptureFingerprint>& fingerprints);

  // The one index without entries.
  static std::shared_ptr<LibraryCaptureIndex> empty();

  // The fingerprints filed (those with a wall-clock or a UTC second).
  std::size_t length() const { return length_; }

  // Marks one unclaimed entry of the same kind and second as claimed: a
  // video also one second either side; an entry of the same size (either
  // orientation) first, else one of unknown size. False when none matched.
  bool claim(const CaptureFingerprint& fingerprint);

 private:
  struct Entry {
    CaptureFingerprint fingerprint;
    bool claimed = false;
  };
  // One entry filed under both of its keys is claimed under both at once.
  std::unordered_map<std::string, std::vector<std::shared_ptr<Entry>>> byKey_;
  std::size_t length_ = 0;
};

// Paths handed to one background worker at a time.
inline constexpr std::size_t kCaptureFingerprintChunk = 250;

// The fingerprints of those paths that yield one, in path order, read in
// chunks of kCaptureFingerprintChunk paths, one worker at a time.
Task<std::vector<CaptureFingerprint>> readPlatformCaptureFingerprints(std::vector<std::string> paths);

// The index of the files at `paths`; the shared empty one for no paths.
Task<std::shared_ptr<LibraryCaptureIndex>> buildLibraryCaptureIndex(std::vector<std::string> paths);

}  // namespace lumarex::metadata
