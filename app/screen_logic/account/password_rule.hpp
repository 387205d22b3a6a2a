#pragma once

#include <string_view>

namespace lumarex {

// The one rule for a new password (registration and reset): at least 10
// Unicode code points, nothing trimmed.
inline constexpr int kMinNewPasswordCodePoints = 10;

bool isLongEnoughNewPassword(std::string_view password);

}  // namespace lumarex
