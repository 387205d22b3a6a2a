/*
 * Pins the bit layout and the text form of the difference hash. Rasters are built from colour
 * functions or filled buffers, hashed, and compared with bits worked out by hand. The expected
 * values rest on a grid of nine by eight cells: a bit is set where the grey falls from a cell to
 * its right neighbour, and stays clear where it rises or is equal. The top left step is the
 * highest bit, so every two hex digits are one row. The last two tests leave pictures aside and
 * check PerceptualHash as a value: parsing, printing, distances and bands.
 */
#include "models/intelligence/perceptual_hash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumarex {
namespace {

// An RGB raster whose every pixel is `colour(x, y)`.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  // Calls `colour` once per pixel, row by row from the top left, and stores three bytes each
  // without padding between rows. The function is used only here and need not outlive the
  // constructor.
  Picture(int w, int h, const std::function<std::array<std::uint8_t, 3>(int, int)>& colour) : width(w), height(h) {
    pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto rgb = colour(x, y);
        pixels.insert(pixels.end(), rgb.begin(), rgb.end());
      }
    }
  }
  RasterView view() const { return {width, height, 3, pixels}; }
};

// The cast would wrap a level outside 0 to 255 and turn a step down into a step up, so callers
// must stay in range. The gradients below run between 20 and 230, the known-bits picture between
// 48 and 208.
std::array<std::uint8_t, 3> grey(int level) {
  const auto v = static_cast<std::uint8_t>(level);
  return {v, v, v};
}

std::string hexOf(const Picture& picture) {
  return differenceHash(picture.view()).toHex();
}

struct GradientCase {
  const char* name;
  int width;
  int height;
  // The grey level of column x of `width`.
  std::function<int(int x, int width)> level;
  // Sixteen digits, two for each row of cells. The gradients do not depend on y, so the same pair
  // repeats eight times.
  std::string hex;
};

// GoogleTest finds this by its name and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const GradientCase& c, std::ostream* os) {
  *os << c.name;
}

class DifferenceHashOfGradients : public ::testing::TestWithParam<GradientCase> {};

TEST_P(DifferenceHashOfGradients, GivesTheBitsOfEachColumnStep) {
  const auto& c = GetParam();
  const Picture picture(c.width, c.height, [&](int x, int) { return grey(c.level(x, c.width)); });
  EXPECT_EQ(hexOf(picture), c.hex);
}

// Multiplies before it divides, as x / width alone would be 0 for every column. At width 640 the
// levels run from 20 to 219.
int brighter(int x, int width) {
  return 20 + 200 * x / width;
}
// The mirror of `brighter`: 230 down to 31 at width 640, and 230, 180, 130, 80 at width 4.
int darker(int x, int width) {
  return 230 - 200 * x / width;
}

// 2a is 00101010, the steps after cells 2, 4 and 6. With eight columns, cells 0 and 1 both read
// column 0 and each later cell has its own, so only the first step is flat: 01111111, or 7f. A
// single column has no step at all.
INSTANTIATE_TEST_SUITE_P(Pictures, DifferenceHashOfGradients,
                         ::testing::Values(GradientCase{"BrighteningToTheRight", 640, 480, brighter,
                                                        "0000000000000000"},
                                           GradientCase{"DarkeningToTheRight", 640, 480, darker, "ffffffffffffffff"},
                                           GradientCase{"DarkeningAtNineColumns", 9, 8, darker, "ffffffffffffffff"},
                                           // Four columns spread over nine cells: cells 0-2 read column 0,
                                           // 3-4 column 1, 5-6 column 2, 7-8 column 3, so only the steps
                                           // after cells 2, 4 and 6 can differ.
                                           GradientCase{"DarkeningAtFourColumns", 4, 3, darker, "2a2a2a2a2a2a2a2a"},
                                           GradientCase{"SingleColumn", 1, 1, darker, "0000000000000000"},
                                           GradientCase{"DarkeningAtEightColumns", 8, 8, darker, "7f7f7f7f7f7f7f7f"}));

// A picture of one colour, filled row by row (the tests compile without
// optimisation, so no call per pixel).
void fillUniform(std::vector<std::uint8_t>& pixels, int width, int height, std::array<std::uint8_t, 3> rgb) {
  const auto row = static_cast<std::size_t>(width) * 3;
  // Resizing comes before any iterator is taken, since it may move the storage. The callers reuse
  // one buffer across sizes, and every byte of it is written again below.
  pixels.resize(row * static_cast<std::size_t>(height));
  for (std::size_t x = 0; x < row; x += 3) std::copy(rgb.begin(), rgb.end(), pixels.begin() + std::ptrdiff_t(x));
  // Row 0 is the source of the copies, so the loop starts at 1; the ranges never overlap.
  for (int y = 1; y < height; ++y) {
    std::copy_n(pixels.begin(), row, pixels.begin() + std::ptrdiff_t(row * static_cast<std::size_t>(y)));
  }
}

TEST(DifferenceHash, UniformGreyIsZeroAtEveryLevelAndSize) {
  // Levels whose weighted grey is not a whole number once left spurious bits
  // when cells were averaged as fractions.
  std::vector<std::uint8_t> pixels;
  // None of these widths divides by nine, so the cells cannot all span the same number of whole
  // pixels. Averages over unequal cells must still come out equal, or a flat picture would show
  // steps.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{128, 96}, {320, 240}, {640, 480}}) {
    for (int level = 0; level <= 255; ++level) {
      const auto v = static_cast<std::uint8_t>(level);
      fillUniform(pixels, w, h, {v, v, v});
      ASSERT_EQ(differenceHash({w, h, 3, pixels}).toHex(), "0000000000000000") << w << "x" << h << " level " << level;
      // A colour whose channels differ is uniform too.
      fillUniform(pixels, w, h, {v, static_cast<std::uint8_t>(255 - level), static_cast<std::uint8_t>(level / 3)});
      ASSERT_EQ(differenceHash({w, h, 3, pixels}).toHex(), "0000000000000000")
          << w << "x" << h << " tinted level " << level;
    }
  }
}

// At nine by eight pixels each cell is one pixel, so every one of the 64 bits can be chosen freely
// and checked at its place.
TEST(DifferenceHash, ANineByEightPictureGivesItsKnownBits) {
  const std::uint64_t bits = 0xb3c41e0f5a9670d2ULL;
  // Each row walks from 128 down by 10 where a bit is set, up by 10 where not.
  std::vector<std::array<int, 9>> levels(8);
  for (int r = 0; r < 8; ++r) {
    // Eight steps of 10 from 128 stay between 48 and 208, so no level wraps in `grey`. Row 0 has
    // the bits b3, 10110011, and runs 128, 118, 128, 118, 108, 118, 128, 118, 108.
    levels[r][0] = 128;
    for (int c = 0; c < 8; ++c) {
      // Row 0, column 0 is bit 63 and row 7, column 7 is bit 0.
      const bool set = (bits >> (63 - (8 * r + c))) & 1;
      levels[r][c + 1] = levels[r][c] + (set ? -10 : 10);
    }
  }
  const Picture picture(9, 8, [&](int x, int y) { return grey(levels[y][x]); });
  EXPECT_EQ(differenceHash(picture.view()), PerceptualHash::fromBits(bits));

  // The same picture with one channel, and with an alpha channel.
  std::vector<std::uint8_t> one;
  std::vector<std::uint8_t> four;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 9; ++x) {
      const auto v = static_cast<std::uint8_t>(levels[y][x]);
      one.push_back(v);
      // The alpha rises from 0 to 160 across the row, so the hash matches only if this channel
      // stays out of the grey.
      four.insert(four.end(), {v, v, v, static_cast<std::uint8_t>(x * 20)});
    }
  }
  EXPECT_EQ(differenceHash({9, 8, 1, one}), PerceptualHash::fromBits(bits));
  EXPECT_EQ(differenceHash({9, 8, 4, four}), PerceptualHash::fromBits(bits));
}

// The 18 columns give two to a cell, and the change at column 9 falls in the middle of cell 4.
// With equal weights pure red, green and blue would have the same grey and both pictures would
// hash to zero.
TEST(DifferenceHash, WeighsTheChannelsAsLuma) {
  // Cells 0-3 red (grey 76.2), 4 half red, half blue, 5-8 blue (grey 29.1):
  // only the two steps down are set. Blue left of green (grey 149.7): none.
  const Picture redThenBlue(18, 8, [](int x, int) {
    return x < 9 ? std::array<std::uint8_t, 3>{255, 0, 0} : std::array<std::uint8_t, 3>{0, 0, 255};
  });
  // 18 is 00011000: the grey falls from cell 3 to 4, 76.2 to about 52.6, and from cell 4 to 5,
  // down to 29.1.
  EXPECT_EQ(hexOf(redThenBlue), "1818181818181818");
  const Picture blueThenGreen(18, 8, [](int x, int) {
    return x < 9 ? std::array<std::uint8_t, 3>{0, 0, 255} : std::array<std::uint8_t, 3>{0, 255, 0};
  });
  EXPECT_EQ(hexOf(blueThenGreen), "0000000000000000");
}

// The buffer holds 216 bytes, right for 9 by 8 with three channels. Refused are a width of zero, a
// channel count of two, and a width of ten, which would need 240 bytes.
TEST(DifferenceHash, RefusesRastersItCannotRead) {
  const std::vector<std::uint8_t> pixels(9 * 8 * 3, 0);
  EXPECT_THROW(differenceHash({0, 8, 3, pixels}), std::invalid_argument);
  EXPECT_THROW(differenceHash({9, 8, 2, pixels}), std::invalid_argument);
  EXPECT_THROW(differenceHash({10, 8, 3, pixels}), std::invalid_argument);
}

TEST(PerceptualHash, HexRoundTripsAndParseRefusesOtherTexts) {
  for (const std::uint64_t bits : {0ULL, ~0ULL, 0x0123456789abcdefULL, 0x8000000000000001ULL}) {
    const auto hash = PerceptualHash::fromBits(bits);
    EXPECT_EQ(PerceptualHash::parse(hash.toHex()), hash);
  }
  // The first member is the high half, and each half is padded to eight digits.
  EXPECT_EQ((PerceptualHash{1, 0xdeadbeef}).toHex(), "00000001deadbeef");
  // Parsing takes capitals although toHex writes small letters.
  EXPECT_EQ(PerceptualHash::parse("ABCDEF0123456789"), PerceptualHash::fromBits(0xabcdef0123456789ULL));
  // After the empty text come 15 and 17 digits; the remaining four have the right length and fail
  // on a character. A sign or leading space would pass through strtoull, so they are listed here.
  for (const char* bad : {"", "000000000000000", "00000000000000000", "00000000000000g0", "+0000000000000ff",
                          "0000000-00000001", " 000000000000000"}) {
    EXPECT_EQ(PerceptualHash::parse(bad), std::nullopt) << '"' << bad << '"';
  }
  EXPECT_EQ(toString(PerceptualHash::fromBits(0xff)), "PerceptualHash(00000000000000ff)");
}

TEST(PerceptualHash, CountsBitsDistancesAndBands) {
  const auto zero = PerceptualHash::fromBits(0);
  const auto ones = PerceptualHash::fromBits(~0ULL);
  EXPECT_EQ(zero.distanceTo(zero), 0);
  EXPECT_EQ(zero.distanceTo(ones), 64);
  // Bits 63, 32, 1 and 0 are set, which covers both 32-bit halves. Against a hash with only bit 0
  // set, three differ.
  EXPECT_EQ(PerceptualHash::fromBits(0x8000000100000003ULL).bitCount(), 4);
  EXPECT_EQ(PerceptualHash::fromBits(0x8000000100000003ULL).distanceTo(PerceptualHash::fromBits(1)), 3);
  // Four bands of 16 bits, the highest first.
  EXPECT_EQ(PerceptualHash::fromBits(0x1234567890abcdefULL).bands(),
            (std::array<std::uint16_t, 4>{0x1234, 0x5678, 0x90ab, 0xcdef}));
}

}  // namespace
}  // namespace lumarex
