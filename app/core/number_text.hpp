#pragma once

#include <string>

namespace lumarex {

// How a real is written as text. Both styles use the shortest digits that
// read back as the same double, plain decimals for exponents from −7 up to
// 20 and an exponent beyond them ("1e-7").
enum class NumberTextStyle {
  // As a script engine's Number::toString: "48", "0.5", "1e+21"; negative
  // zero as "0".
  script,
  // As our stored records keep reals: an integral value keeps ".0" ("52.0",
  // "-0.0") and the exponent has no "+" ("1e21").
  record,
};

// A real in the given style; "NaN", "Infinity" and "-Infinity" for the
// values without digits.
std::string numberText(double value, NumberTextStyle style);

}  // namespace lumarex
