#pragma once

#include <string>
#include <string_view>

namespace lumarex {

// The text made safe to place inside Pango markup: &, <, >, ' and " become
// entities, and invalid UTF-8 becomes U+FFFD. Catalogue texts and their
// arguments (names, album titles, server messages) are plain text; markup is
// only ever built from them through this function.
std::string escapeMarkup(std::string_view text);

}  // namespace lumarex
