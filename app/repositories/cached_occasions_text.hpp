#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models/intelligence/media_occasions.hpp"

namespace lumarex {

// The stored text of a result: {"fingerprint", "home", "occasions"} with
// the records' own JSON forms.
std::string cachedOccasionsText(const CachedOccasions& cached);

// The result a stored text holds when its fingerprint is the given one;
// none when any part of it does not read (one bad occasion makes the whole
// text a miss), when it nests deeper than our own JSON ever does, or holds
// a NUL byte. Read in one pass without a tree of the whole text: a library's
// occasions name every item once.
std::optional<CachedOccasions> cachedOccasionsFromText(std::string_view text, const std::string& fingerprint);

}  // namespace lumarex
