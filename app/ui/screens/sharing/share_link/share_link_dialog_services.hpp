#pragma once

#include <functional>
#include <optional>
#include <string>

#include "services/api/owned_api_client.hpp"

namespace lumarex {
class Clock;
}

namespace lumarex::ui {

// What the share link dialog reaches: the session's token, read at each
// operation (none or empty while signed out), a factory for the dialog's own
// API client, and the clock that dates a link's lifetime.
struct ShareLinkDialogServices {
  std::function<std::optional<std::string>()> sessionToken;
  ApiClientFactory makeApiClient;
  const Clock* clock = nullptr;
};

}  // namespace lumarex::ui
