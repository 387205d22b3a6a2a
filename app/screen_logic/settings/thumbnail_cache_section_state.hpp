#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"
#include "screen_logic/settings/appearance_choices.hpp"

namespace lumarex {

// What the image-cache rows reach of the app: the thumbnail cache's status
// and its clear.
struct ThumbnailCacheSectionPorts {
  std::function<Task<LocalImageThumbnailCacheStatus>()> readStatus;
  std::function<Task<void>()> clear;
};

enum class ThumbnailCacheClearOutcome { cleared, failed };

// The image-cache rows' own state: loading until the first status read has
// ended, then idle, clearing while a clear runs. A status read or a clear
// that fails leaves the status unknown until the next read succeeds, and
// never leaves the rows disabled. Tasks run in the state's scope and end
// with it. Lives on the loop's thread; notifies once per change.
class ThumbnailCacheSectionState : public ChangeNotifier {
 public:
  explicit ThumbnailCacheSectionState(ThumbnailCacheSectionPorts ports);
  ~ThumbnailCacheSectionState() override;

  // Reads the status once.
  void start();
  // Clears, then reads the status again; `onOutcome` hears how it went
  // while the state lives. Ignored while loading or clearing.
  void clear(std::function<void(ThumbnailCacheClearOutcome)> onOutcome);
  Task<void> readStatus();
  Task<ThumbnailCacheClearOutcome> clearNow();

  bool loading() const { return loading_; }
  bool clearing() const { return clearing_; }
  // None while loading and after a failure.
  const std::optional<LocalImageThumbnailCacheStatus>& status() const { return status_; }
  // Not while loading or clearing; with a known status only when it holds
  // something, and with an unknown one to try again.
  bool canClear() const;
  // "Checking cache storage used.", "Storage used: 12 MB" or, unknown,
  // "Storage used: –".
  std::string storageLine(const AppLocalizations& texts) const;
  std::string clearLabel(const AppLocalizations& texts) const;

 private:
  ThumbnailCacheSectionPorts ports_;
  bool loading_ = true;
  bool clearing_ = false;
  std::optional<LocalImageThumbnailCacheStatus> status_;
  TaskScope tasks_;
};

// The quality levels 0 to 4, very low to very high.
std::vector<SettingsChoice<int>> thumbnailCacheQualityChoices(const AppLocalizations& texts);

}  // namespace lumarex
