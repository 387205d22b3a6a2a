#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "models/album_media_item.hpp"
#include "repositories/media_location.hpp"
#include "services/intelligence/media_location_indexer.hpp"

namespace lumarex {

// What the place names rows reach of the app: the location store's counts
// and clear, the library's items, a run of the location indexer, the scan
// marks and the occasion cache. The app's stores in the app, fakes in tests.
struct PlaceIndexSectionPorts {
  std::function<Task<MediaLocationCounts>()> counts;
  std::function<Task<std::vector<AlbumMediaItem>>()> loadAllMedia;
  std::function<Task<MediaLocationIndexProgress>(std::vector<AlbumMediaItem>, std::function<bool()>,
                                                 std::function<void(MediaLocationIndexProgress)>)>
      index;
  std::function<Task<void>()> clearLocations;
  // The scan marks "map" and "occasions".
  std::function<Task<void>()> clearScanMarks;
  std::function<Task<void>()> clearOccasions;
};

// The place names rows' own state: the counts of the location store, a run
// of the indexer over the whole library with its progress and stop, and
// the forgetting of everything worked out from the locations. Runs and
// clears exclude each other. Errors are swallowed: the rows go back to idle
// and show what they knew. Tasks run in the state's scope: when the state
// goes (the user left the page) a run stops before its next chunk and
// nothing more is written. Lives on the loop's thread.
class PlaceIndexSectionState : public ChangeNotifier {
 public:
  explicit PlaceIndexSectionState(PlaceIndexSectionPorts ports);
  ~PlaceIndexSectionState() override;

  // Reads the counts.
  void start();
  // "Read locations": ignored while a run or a clear is under way.
  void readLocations();
  // Ends the run at the indexer's next check.
  void stop();
  // "Forget them": `onCleared` hears a clear that succeeded, once its
  // counts are read, while the state lives.
  void forget(std::function<void()> onCleared);

  Task<void> refreshCounts();
  Task<void> run();
  // Answers whether everything was emptied.
  Task<bool> forgetNow();

  const std::optional<MediaLocationCounts>& counts() const { return counts_; }
  const std::optional<MediaLocationIndexProgress>& progress() const { return progress_; }
  bool indexing() const { return indexing_; }
  bool clearing() const { return clearing_; }
  bool stopRequested() const { return stopRequested_; }
  bool canStart() const { return !indexing_ && !clearing_; }
  bool canStop() const { return indexing_ && !stopRequested_; }
  bool canForget() const { return !indexing_ && !clearing_ && counts_ && counts_->examined > 0; }

  // The summary of the counts, or "Nothing has been looked at yet.".
  std::string title(const AppLocalizations& texts) const;
  // The bar's fraction: none while no progress has come (a bar that
  // pulses), full for a total of 0.
  std::optional<double> fraction() const;
  // "Looked at 200 of 1,000" once a total above 0 is known, else empty.
  std::string progressLine(const AppLocalizations& texts) const;

 private:
  PlaceIndexSectionPorts ports_;
  std::optional<MediaLocationCounts> counts_;
  std::optional<MediaLocationIndexProgress> progress_;
  bool indexing_ = false;
  bool clearing_ = false;
  bool stopRequested_ = false;
  // Set when the state goes: the indexer's stop question then says yes,
  // even from a run that outlived it.
  std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
  TaskScope tasks_;
};

}  // namespace lumarex
