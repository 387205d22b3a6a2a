#pragma once

#include <optional>
#include <string>

#include "services/app_lock/sensitive_clipboard.hpp"

namespace lumarex::ui {

// The desktop's clipboard (the CLIPBOARD selection of the default display).
// Reading asks the owner for its text and waits for the answer on the loop,
// so a slow owner never blocks the UI thread.
class GtkSensitiveClipboard final : public SensitiveClipboard {
 public:
  void setText(const std::string& text) override;
  Task<std::optional<std::string>> text() override;
};

}  // namespace lumarex::ui
