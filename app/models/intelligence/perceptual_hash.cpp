/*
 * Reduces a picture to 64 bits that record, in a grid of 8 rows by 9 columns, whether each cell is
 * brighter than its right-hand neighbour. Pixels are first summed per image row and column span,
 * then per cell, and compared in whole numbers without rounding. The hash can be written as hex,
 * read back, compared by differing bits or cut into four bands.
 */
#include "models/intelligence/perceptual_hash.hpp"

#include <bit>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace lumarex {
namespace {

constexpr int kColumns = 9;
constexpr int kRows = 8;

// Cell boundaries along one side: [start, end), at least one pixel wide.
struct Span {
  int start = 0;
  int end = 0;
};

// Fills the first `cells` entries, so `cells` may be at most 9. The 64-bit product keeps long
// sides from overflowing. On a side shorter than the grid, cells overlap: with length 5 and 9
// cells, the first two are both [0, 1). The end never passes `length`, because each start lies
// below it.
std::array<Span, kColumns> spansAlong(int length, int cells) {
  std::array<Span, kColumns> spans{};
  for (int i = 0; i < cells; ++i) {
    const auto start = static_cast<int>(static_cast<std::int64_t>(i) * length / cells);
    const auto end = static_cast<int>(static_cast<std::int64_t>(i + 1) * length / cells);
    spans[i] = {start, end > start ? end : start + 1};
  }
  return spans;
}

bool parseHalf(std::string_view text, std::uint32_t& out) {
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string PerceptualHash::toHex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  const std::uint64_t value = bits();
  // Fills from the right, lowest four bits last in the text, so leading zeros stay and the length
  // is 16, as `parse` requires.
  for (int i = 0; i < 16; ++i) text[15 - i] = kDigits[(value >> (4 * i)) & 0xF];
  return text;
}

std::optional<PerceptualHash> PerceptualHash::parse(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  PerceptualHash hash;
  if (!parseHalf(text.substr(0, 8), hash.high) || !parseHalf(text.substr(8), hash.low)) return std::nullopt;
  return hash;
}

int PerceptualHash::bitCount() const {
  return std::popcount(high) + std::popcount(low);
}

int PerceptualHash::distanceTo(const PerceptualHash& other) const {
  return std::popcount(high ^ other.high) + std::popcount(low ^ other.low);
}

// Two hashes that differ in at most 3 bits share at least one equal band, as 3 bits can touch only
// three of the four.
std::array<std::uint16_t, 4> PerceptualHash::bands() const {
  return {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high & 0xFFFF),
          static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low & 0xFFFF)};
}

std::string toString(const PerceptualHash& hash) {
  return "PerceptualHash(" + hash.toHex() + ")";
}

PerceptualHash differenceHash(const RasterView& image) {
  const int channels = image.channels;
  if (image.width < 1 || image.height < 1) throw std::invalid_argument("differenceHash: empty picture");
  if (channels != 1 && channels != 3 && channels != 4) throw std::invalid_argument("differenceHash: bad channel count");
  const auto rowBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels);
  // Rows are taken to follow each other without padding; surplus bytes are ignored.
  if (image.pixels.size() < rowBytes * static_cast<std::size_t>(image.height)) {
    throw std::invalid_argument("differenceHash: too few pixels");
  }

  // Grey of every pixel of a column span, summed per row once: 1000 × grey,
  // so the weights 299, 587 and 114 stay whole.
  const auto columns = spansAlong(image.width, kColumns);
  const auto rows = spansAlong(image.height, kRows);
  std::vector<std::array<std::uint64_t, kColumns>> rowSums(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixels.data() + rowBytes * static_cast<std::size_t>(y);
    for (int k = 0; k < kColumns; ++k) {
      std::uint64_t sum = 0;
      for (int x = columns[k].start; x < columns[k].end; ++x) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
        // The weights add up to 1000, so white gives 255000 in grey and colour alike. A fourth
        // channel is not read.
        sum += channels == 1 ? 1000u * p[0] : 299u * p[0] + 587u * p[1] + 114u * p[2];
      }
      rowSums[static_cast<std::size_t>(y)][k] = sum;
    }
  }

  std::uint64_t bits = 0;
  for (int r = 0; r < kRows; ++r) {
    std::array<std::uint64_t, kColumns> sums{};
    for (int y = rows[r].start; y < rows[r].end; ++y) {
      for (int k = 0; k < kColumns; ++k) sums[k] += rowSums[static_cast<std::size_t>(y)][k];
    }
    const auto height = static_cast<std::uint64_t>(rows[r].end - rows[r].start);
    for (int c = 0; c < kColumns - 1; ++c) {
      // sums / pixels compared as a / n > b / m  <=>  a·m > b·n.
      const std::uint64_t left =
          sums[c] * (height * static_cast<std::uint64_t>(columns[c + 1].end - columns[c + 1].start));
      const std::uint64_t right =
          sums[c + 1] * (height * static_cast<std::uint64_t>(columns[c].end - columns[c].start));
      // The top left pair sets bit 63 and the bottom right one bit 0; row 1, column 2 sets bit 53.
      // Equal cells leave the bit 0, so a picture of one colour hashes to 0.
      if (left > right) bits |= std::uint64_t{1} << (63 - (8 * r + c));
    }
  }
  return PerceptualHash::fromBits(bits);
}

}  // namespace lumarex
