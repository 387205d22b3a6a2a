#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "l10n/app_localizations.hpp"

namespace lumarex::home {

// The texts of the sync engine's foreground notice, in the language in
// force.
struct SyncNotificationCopy {
  std::string noticeTitle;
  std::string noticeStopLabel;
  std::function<std::string(std::int64_t done, std::int64_t total)> noticeProgress;
  std::string noticePreparing;
};

SyncNotificationCopy syncNotificationCopy(const AppLocalizations& l10n);

}  // namespace lumarex::home
