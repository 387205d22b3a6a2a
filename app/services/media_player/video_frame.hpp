#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumarex {

// One rendered video frame: 4 bytes a pixel (B, G, R, unused), rows `stride`
// bytes apart; the pixels and the stride are aligned to 64 bytes as the
// software renderer wants them.
class VideoFrame {
 public:
  static constexpr std::size_t kAlignment = 64;

  // Makes room for `width` x `height`, keeping the memory when it fits.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return stride_; }
  std::uint8_t* pixels() { return pixels_; }
  const std::uint8_t* pixels() const { return pixels_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  // Counts the frames that passed through this buffer's writer.
  std::uint64_t serial = 0;

 private:
  struct FreeAligned {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t, FreeAligned> memory_;
  std::size_t capacity_ = 0;
  std::uint8_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
};

}  // namespace lumarex
