#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/task.hpp"

namespace lumarex {

// Writes a JPEG of one frame of a video; true when the file was written.
class VideoFrameExtractor {
 public:
  virtual ~VideoFrameExtractor() = default;
  virtual Task<bool> extractFrame(std::filesystem::path sourcePath, std::filesystem::path outputPath, int longestSide,
                                  int quality) = 0;
};

// Width, height and row stride in bytes of a raw screenshot (4 bytes per
// pixel, B, G, R, A, rows possibly padded).
struct FrameLayout {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;

  bool operator==(const FrameLayout&) const = default;
};

struct FrameSize {
  int width = 0;
  int height = 0;
};

// The first candidate whose height divides `byteCount` into rows of at least
// 4 bytes per pixel plus less than 256 bytes of padding; none when no
// candidate fits.
std::optional<FrameLayout> rawFrameLayout(std::size_t byteCount, std::span<const FrameSize> candidates);

// The pixels scaled to at most `longestSide` on the longer side (area
// averaging), turned clockwise by `rotationDegrees`, without alpha, as JPEG
// bytes at `quality`; none for a layout the pixels do not fill.
std::optional<std::vector<std::uint8_t>> encodeVideoFrameThumbnail(std::span<const std::uint8_t> pixels, int width,
                                                                   int height, std::size_t stride, int longestSide,
                                                                   int quality, int rotationDegrees);

// The frame extractor over a hidden player. Extractions of every instance
// run one after another in the whole process, each within `deadline`.
class PlayerVideoFrameExtractor final : public VideoFrameExtractor {
 public:
  explicit PlayerVideoFrameExtractor(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  Task<bool> extractFrame(std::filesystem::path sourcePath, std::filesystem::path outputPath, int longestSide,
                          int quality) override;

 private:
  std::chrono::milliseconds deadline_;
};

std::unique_ptr<VideoFrameExtractor> platformCreateVideoFrameExtractor();

}  // namespace lumarex
