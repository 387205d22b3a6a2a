#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/image/media_pixel_size.hpp"
#include "media/image/media_transform.hpp"

// The small rules the picture edits share between their dialogs and the
// actions that carry them out.
namespace lumarex {

// The format a picture must be copied out of because no encoder writes it:
// none when the file can be written in place, else the name's extension in
// upper case ("HEIC"), or "this" when the name has no usable extension.
std::optional<std::string> mustCopyFormat(std::string_view fileName);

// The aspect ratio (width / height) after a transform: a quarter turn
// inverts a known ratio, everything else keeps it.
double aspectRatioAfter(MediaTransform transform, double aspectRatio);

// The ratio of a crop or resize result; `previous` when the height is 0.
double aspectRatioOf(int width, int height, double previous);

// The size fields of the resize dialog.
namespace resize_fields {

inline constexpr int kMaxDigits = 7;

// Only digits enter a size field, and never more than kMaxDigits in all:
// whether `inserted` may go into a field now holding `current`.
bool acceptsInsert(std::string_view current, std::string_view inserted);
// The field's text without surrounding blanks as a whole number; none when
// it is empty or not a number.
std::optional<std::int64_t> entered(std::string_view text);
// Both entered values are numbers above 0.
bool isValid(std::string_view width, std::string_view height);
// A side larger than the picture's (an unreadable value counts as 0).
bool isEnlarging(const MediaPixelSize& size, std::string_view width, std::string_view height);

}  // namespace resize_fields

}  // namespace lumarex
