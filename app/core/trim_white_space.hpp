#pragma once

#include <string_view>

namespace lumarex {

// Which characters count as white space at the ends of a text.
enum class WhiteSpace {
  // Space, tab, line feed, vertical tab, form feed and carriage return: for
  // what files, programs and peers write, which spell their blanks in ASCII.
  ascii,
  // The ASCII ones, every other character Unicode counts as white space
  // (next line, the no-break and typographic spaces, the line and paragraph
  // separators, the ideographic space) and the byte order mark: for what
  // people type, paste or name, where an invisible space must not make a
  // name, an address or a code different.
  unicode,
};

// `text` without the white space at both of its ends; the characters between
// stay as they are. Characters are matched on their UTF-8 bytes, so a text
// that is not valid UTF-8 elsewhere still loses the white space at its ends.
// The answer points into `text`.
std::string_view trimWhiteSpace(std::string_view text, WhiteSpace whiteSpace = WhiteSpace::ascii);

}  // namespace lumarex
