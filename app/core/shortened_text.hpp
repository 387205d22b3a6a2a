#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumarex {

// `text` when it has at most `maxCharacters` characters (code points);
// otherwise its first `maxCharacters` characters followed by "…". The cut
// never splits a character's UTF-8 bytes, nor a base character from the
// combining marks that follow it. Malformed UTF-8 counts one character per
// stray byte and is kept as it is.
std::string shortenedText(std::string_view text, std::size_t maxCharacters);

}  // namespace lumarex
