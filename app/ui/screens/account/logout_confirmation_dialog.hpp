#pragma once

#include <cstdint>
#include <optional>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// The user's answer to the sign-out question, handed on to
// AuthProvider::logout(keepLocalMedia, localOnlyMedia).
struct LogoutChoice {
  // Keep the local albums and their files.
  bool keepLocalMedia = false;
  // The count the dialog was shown with was above 0.
  bool localOnlyMedia = false;

  bool operator==(const LogoutChoice&) const = default;
};

// Asks before signing this device out: says what leaves the device and lets
// the user keep the local library (ticked at first when media exist only
// here). Count them first with SyncProvider::localOnlyMediaCount; an unknown
// count (none: the count failed) warns that media may be at risk and ticks
// the box, and is answered as media only here. None when cancelled or
// dismissed; at once none when no navigator is mounted. Needs nothing but
// the key.
Task<std::optional<LogoutChoice>> showLogoutConfirmationDialog(NavigatorKey key,
                                                               std::optional<std::int64_t> localOnlyMediaCount);

}  // namespace lumarex::ui
