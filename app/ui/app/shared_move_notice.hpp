#pragma once

#include <cstdint>

#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// Tells the user that `count` moved photos went back into their shared
// album, as a transient message above the navigator. Does nothing (and
// answers false) when no navigator with a message host is mounted.
bool showSharedMoveNotice(const NavigatorKey& key, std::int64_t count);

}  // namespace lumarex::ui
