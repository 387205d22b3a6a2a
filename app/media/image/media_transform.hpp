#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// What an image edit is and how it ended. Held in memory only.
namespace lumarex {

// The rotate and flip edits, in the order the edit menu offers them.
enum class MediaTransform { rotateLeft, rotateRight, rotate180, flipHorizontal, flipVertical };

// How a transform result was made: only the JPEG's EXIF orientation
// rewritten, or the image decoded, changed and encoded again.
enum class MediaTransformMethod { losslessHeader, reencoded };

// Why a library edit failed.
enum class MediaTransformFailure { notAllowed, unreadable, tooLarge, failed };

// "MediaTransform.rotateLeft", "MediaTransformMethod.reencoded", …
std::string toString(MediaTransform transform);
std::string toString(MediaTransformMethod method);
std::string toString(MediaTransformFailure failure);

struct MediaTransformResult {
  // The complete new file content.
  std::string bytes;
  MediaTransformMethod method = MediaTransformMethod::reencoded;
  // Set when the content's format no longer fits the source's name: the
  // source name with the extension ".jpg"; none keeps the source name.
  std::optional<std::string> newFileName;
  bool operator==(const MediaTransformResult&) const = default;
};

// Raised by the library's edit operations.
class MediaTransformException : public std::runtime_error {
 public:
  explicit MediaTransformException(MediaTransformFailure failure)
      : std::runtime_error("MediaTransformException(" + toString(failure) + ")"), failure_(failure) {}
  MediaTransformFailure failure() const { return failure_; }

 private:
  MediaTransformFailure failure_;
};

}  // namespace lumarex
