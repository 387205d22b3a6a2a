#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace lumarex {

// Arrays and objects nested deeper than this in a JSON file of our own mean
// the file is not one we wrote: nothing the app stores comes near it, and
// code that walks a value (copying, writing, comparing) recurses once per
// level, so an unbounded depth would end the process on its stack.
inline constexpr int kOwnJsonMaxDepth = 64;

// The JSON value of `text`, or nothing when the text is not JSON (a NUL byte
// anywhere counts as not JSON) or nests arrays and objects more than
// `maxDepth` levels deep (a top-level object
// with plain members is one level). Never recurses while parsing.
std::optional<nlohmann::json> parseOwnJson(std::string_view text, int maxDepth = kOwnJsonMaxDepth);

}  // namespace lumarex
