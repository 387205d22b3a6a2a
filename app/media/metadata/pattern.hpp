#pragma once

#include <glib.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// A compiled GRegex (PCRE2, so look-behind works) matched over raw bytes:
// every pattern of the metadata readers is ASCII, and file names or box
// payloads need not be valid UTF-8. Build each Pattern once (a function-local
// static) and share it: matching keeps no state in the pattern.
namespace lumarex::metadata {

class Pattern {
 public:
  // `source` must compile; an invalid pattern is a programming error.
  explicit Pattern(const char* source);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The capture groups of one match, index 0 the whole match; a group that
  // took no part in the match is none.
  using Groups = std::vector<std::optional<std::string_view>>;

  // Calls `onMatch` for each match from left to right (each starts behind
  // the end of the one before) until it returns true. Answers whether one did.
  bool forEachMatch(std::string_view text, const std::function<bool(const Groups&)>& onMatch) const;

  // The first match, or none.
  std::optional<Groups> firstMatch(std::string_view text) const;

 private:
  GRegex* regex_ = nullptr;
};

}  // namespace lumarex::metadata
