#pragma once

#include <optional>
#include <string>

namespace lumarex {

// Overwrites every byte `text` holds, up to its capacity, and empties it, so
// a password or key leaves nothing behind in freed memory.
void wipeSecretText(std::string& text);
void wipeSecretText(std::optional<std::string>& text);

}  // namespace lumarex
