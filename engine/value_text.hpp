#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/value.hpp"

namespace lumarex::engine {

// A short text form of values, for tools, logs and test transcripts:
//   null, true, false, 42, -7, 1.5, 2e10, "json string",
//   u8[1, 2], i32[...], i64[...], f32[...], f64[...], [a, b], {k: v, ...}
// Integers are plain decimals; doubles always carry a "." or an exponent.
std::string formatValue(const Value& value);

// Writes the text form; also lets test frameworks show values.
inline std::ostream& operator<<(std::ostream& out, const Value& value) {
  return out << formatValue(value);
}

class ValueTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ValueTextError, naming the offset of the first character it could
// not read.
Value parseValue(std::string_view text);

}  // namespace lumarex::engine
