#pragma once

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/own_storage/storage_capabilities.hpp"

namespace lumarex::ui {

// Asks the user to accept what a device-held storage kind cannot do.
class StorageLimitationsDialog {
 public:
  // True when the user accepts the kind's limitations: at once for s3,
  // else "Use … anyway" in the dialog. "Stay on S3-compatible", the close
  // icon, a click outside and no navigator answer false.
  static Task<bool> confirm(NavigatorKey key, StorageKind kind);
};

}  // namespace lumarex::ui
