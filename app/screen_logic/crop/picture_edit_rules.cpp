/*
 * Holds small rules for picture edits: which format forces a copy, how the aspect ratio follows an
 * edit, and what the resize fields accept. entered is the one parser of field text, and isValid
 * and isEnlarging build on it.
 */
#include "screen_logic/crop/picture_edit_rules.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/trim_white_space.hpp"
#include "media/image/image_codec.hpp"

namespace lumarex {

std::optional<std::string> mustCopyFormat(std::string_view fileName) {
  if (canWriteInPlace(fileName)) return std::nullopt;
  const std::size_t dot = fileName.rfind('.');
  // Names such as ".heic" and "photo." have no usable extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileName.size()) return "this";
  std::string format(fileName.substr(dot + 1));
  std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return format;
}

double aspectRatioAfter(MediaTransform transform, double aspectRatio) {
  const bool quarterTurn = transform == MediaTransform::rotateLeft || transform == MediaTransform::rotateRight;
  // A quarter turn swaps the sides, so 4:3 becomes 3:4; a ratio of 0 or less is passed through,
  // which also avoids dividing by zero.
  if (quarterTurn && aspectRatio > 0) return 1.0 / aspectRatio;
  return aspectRatio;
}

double aspectRatioOf(int width, int height, double previous) {
  return height == 0 ? previous : double(width) / height;
}

namespace resize_fields {

bool acceptsInsert(std::string_view current, std::string_view inserted) {
  if (!std::all_of(inserted.begin(), inserted.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return false;
  // A field holding 5 digits takes 2 more but refuses 3.
  return current.size() + inserted.size() <= std::size_t(kMaxDigits);
}

std::optional<std::int64_t> entered(std::string_view text) {
  text = trimWhiteSpace(text);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first foreign character, so "12a" is caught by the end check, and a
  // number too large for 64 bits by the error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isValid(std::string_view width, std::string_view height) {
  return entered(width).value_or(0) > 0 && entered(height).value_or(0) > 0;
}

bool isEnlarging(const MediaPixelSize& size, std::string_view width, std::string_view height) {
  return entered(width).value_or(0) > size.width || entered(height).value_or(0) > size.height;
}

}  // namespace resize_fields

}  // namespace lumarex
