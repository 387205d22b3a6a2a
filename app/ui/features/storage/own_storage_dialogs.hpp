#pragma once

#include <optional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"

namespace lumarex::ui {

// Whether to trust the key an SFTP server offers. True at once when the
// offered fingerprint is the known one; otherwise the user's answer: a
// first-use question, or a warning when a known key changed, whose trust
// button is then in the danger tone. Cancel, the close icon and no
// navigator answer false; a click outside and Escape do not close it. The
// host and the fingerprint are shown as plain text.
Task<bool> confirmHostKey(NavigatorKey key, std::string fingerprint, std::string host,
                          std::optional<std::string> knownFingerprint);

// Whether every device should upload everything to a folder that is not the
// place in use. Only "Upload everything here" answers true; a click outside
// and Escape do not close it.
Task<bool> confirmNewLocation(NavigatorKey key);

}  // namespace lumarex::ui
