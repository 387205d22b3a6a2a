/*
 * Builds the notice texts from one catalogue: three are plain strings fetched now, while the
 * progress text is a callback that asks the catalogue anew for each pair of counts.
 */
#include "screen_logic/home/sync_notification_copy.hpp"

namespace lumarex::home {

SyncNotificationCopy syncNotificationCopy(const AppLocalizations& l10n) {
  return {.noticeTitle = l10n.syncNotificationTitle(),
          .noticeStopLabel = l10n.syncNotificationStopAction(),
          // Catalogues live as long as the process.
          .noticeProgress = [&l10n](std::int64_t done,
                                    std::int64_t total) { return l10n.syncNotificationProgress(done, total); },
          .noticePreparing = l10n.syncNotificationPreparing()};
}

}  // namespace lumarex::home
