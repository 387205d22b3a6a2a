#pragma once

#include <string>
#include <string_view>

namespace lumarex {

// The one form in which a 2-step or recovery code leaves the app: every run
// of white space removed, the rest in lower case (hyphens and other
// characters stay).
std::string normalizeTwoFactorCode(std::string_view code);

}  // namespace lumarex
