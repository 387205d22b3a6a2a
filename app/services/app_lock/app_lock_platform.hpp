#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "engine/standard_codec.hpp"
#include "services/app_lock/sensitive_clipboard.hpp"

namespace lumarex {

// The app lock's calls to the platform. A platform without a handler, or
// one that answers with an error, never fails a call: each method falls back
// as its comment says. One per process: it keeps the count of open views
// that show secrets.
class AppLockPlatform {
 public:
  // Without a clipboard the clipboard fallbacks do nothing.
  explicit AppLockPlatform(std::shared_ptr<SensitiveClipboard> clipboard);

  // Whether the window's contents are protected from capture.
  Task<void> setProtected(bool on);
  // A view that shows secrets opens (true) or closes (false); the platform
  // hears whether any is open.
  Task<void> setSensitive(bool on);
  // Unserved: the text goes on the clipboard.
  Task<void> copySensitive(std::string text);
  // Unserved: the clipboard is emptied if it still holds exactly `text`.
  Task<void> clearSensitiveCopy(std::string text);
  Task<std::optional<std::string>> biometricEnrollment();
  Task<std::optional<std::string>> resetBiometricEnrollment();

  int sensitiveViews() const { return sensitiveViews_; }

  static inline constexpr int kMaxSensitiveViews = 1048576;

 private:
  std::shared_ptr<SensitiveClipboard> clipboard_;
  int sensitiveViews_ = 0;
};

}  // namespace lumarex
