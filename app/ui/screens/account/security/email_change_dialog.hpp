#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// What the change dialog hands back: the new address trimmed, the password
// exactly as typed, the 2-step code trimmed (empty when not asked for).
struct EmailChangeRequest {
  std::string email;
  std::string password;
  std::string code;
  bool operator==(const EmailChangeRequest&) const = default;
};

// Asks for the new address, the password and, when 2-step verification is
// on, a code. Checks nothing itself: the service answers empty values. None
// when cancelled.
Task<std::optional<EmailChangeRequest>> showEmailChangeDialog(NavigatorKey key, bool twoStepEnabled);

}  // namespace lumarex::ui
