#pragma once

#include <string>
#include <string_view>

namespace lumarex {

// The letters an avatar shows for a name: the name trimmed and split at
// runs of white space; one word gives its first two characters, more words
// the first character of the first and of the last word; upper-cased with
// the locale-independent Unicode mapping. A character is a whole grapheme
// cluster, so an emoji or a letter with a combining mark is never cut.
// Empty for a blank name. Always valid UTF-8 (bad bytes of the name become
// U+FFFD).
std::string accountInitials(std::string_view name);

}  // namespace lumarex
