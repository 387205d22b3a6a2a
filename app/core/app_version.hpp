#pragma once

#include <string_view>

namespace lumarex {

// The version this build of the app carries (the project's version).
std::string_view appVersion();

}  // namespace lumarex
