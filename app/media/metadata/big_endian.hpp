#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Bounds-checked readers of the big-endian numbers in media boxes.
namespace lumarex::metadata {

// `width` bytes (0 to 8) at `at` as an unsigned big-endian number; 0 bytes
// give 0. None when they do not lie within `bytes`.
inline std::optional<std::uint64_t> readBigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  if (width > 8 || at > bytes.size() || bytes.size() - at < width) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Reads fields one after another; once a field runs past the end every
// later read fails too.
class BigEndianCursor {
 public:
  explicit BigEndianCursor(std::string_view bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

  std::optional<std::uint64_t> take(std::size_t width) {
    auto value = readBigEndian(bytes_, at_, width);
    if (value)
      at_ += width;
    else
      at_ = bytes_.size() + 1;
    return value;
  }
  bool skip(std::size_t width) { return take(width).has_value() || width == 0; }
  std::size_t position() const { return at_; }

 private:
  std::string_view bytes_;
  std::size_t at_;
};

}  // namespace lumarex::metadata
