#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// Asks for a code of the authenticator or a recovery code: the text as
// typed (empty included), or none when cancelled or dismissed.
Task<std::optional<std::string>> askForCode(NavigatorKey key, std::string title,
                                            std::optional<std::string> message = std::nullopt,
                                            std::optional<std::string> confirmLabel = std::nullopt);

}  // namespace lumarex::ui
