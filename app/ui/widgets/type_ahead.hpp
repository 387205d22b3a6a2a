#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumarex::ui {

// The character a key press offers to type-ahead: none for keys without a
// character, white space (Space activates the focused entry instead),
// control characters and presses with Control, Meta or Alt held.
std::optional<std::string> typeAheadCharacter(const std::string& keyText, bool control, bool meta, bool alt);

// Finds a menu entry by the first letters of its label as they are typed.
// Pressing one letter again and again steps through the entries that start
// with it; a pause of more than a second starts a new search.
class TypeAhead {
 public:
  static constexpr std::int64_t kWindowUs = 1'000'000;

  // `character` from typeAheadCharacter; `focused` the entry that has focus
  // (-1 for none). Answers the entry to focus, or none when nothing matches.
  std::optional<int> next(const std::string& character, std::int64_t nowUs, int focused,
                          const std::vector<std::string>& labels);

  const std::string& buffer() const { return buffer_; }

 private:
  std::string buffer_;
  std::int64_t lastUs_ = 0;
};

}  // namespace lumarex::ui
