#pragma once

#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// A dialog that only informs: the title, a 56-pixel badge tinted with the
// primary colour holding `iconName`, 16 pixels, then the message centred in
// the secondary text colour. No buttons; it closes like any dialog.
Task<void> showInfoDialog(NavigatorKey key, LocaleScope& scope, std::string iconName, TextSource message,
                          TextSource title);

}  // namespace lumarex::ui
