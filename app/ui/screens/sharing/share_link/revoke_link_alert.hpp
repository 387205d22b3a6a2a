#pragma once

#include "core/navigator_key.hpp"
#include "core/task.hpp"

namespace lumarex::ui {

// Asks whether a public link should stop working: true only for the
// alert's "Stop sharing" button; Cancel, the close icon and a dismissal
// answer false. Named "share-link-revoke-dialog", its buttons
// "share-link-revoke-cancel" and "share-link-revoke-confirm".
Task<bool> confirmRevokeLink(NavigatorKey key);

}  // namespace lumarex::ui
