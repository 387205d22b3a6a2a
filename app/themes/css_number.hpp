#pragma once

#include <string>

namespace lumarex {

// A number as CSS wants it: a point as the decimal separator whatever the
// process locale, at most four decimals, no trailing zeros ("1.2", "0", "28").
std::string cssNumber(double value);

}  // namespace lumarex
