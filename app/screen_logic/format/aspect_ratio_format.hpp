#pragma once

#include <cstdint>
#include <string>

// Aspect ratios as text, from a picture's whole-pixel sides.
namespace lumarex {

// The greatest common divisor of the sides' absolute values (Euclid); 0 only
// when both are 0.
std::int64_t greatestCommonDivisor(std::int64_t a, std::int64_t b);

// The crop dialog's form: the reduced sides ("4:3" for 4032 x 3024), or the
// ratio with two decimals when a reduced side is above 40 ("1.78" for
// 1920 x 1081); "—" when a side is below 1.
std::string describeAspectRatio(std::int64_t width, std::int64_t height);

// The info dialog's form: the reduced sides and the ratio with three
// decimals, "16:9 (1.778)"; "—" when a side is below 1.
std::string formatAspectRatio(std::int64_t width, std::int64_t height);

// A stored ratio alone, three decimals: "1.333".
std::string formatRatioValue(double ratio);

}  // namespace lumarex
