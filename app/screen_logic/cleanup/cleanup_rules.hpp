#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "l10n/app_localizations.hpp"
#include "models/album_media_item.hpp"
#include "services/intelligence/media_cleanup.hpp"
#include "services/intelligence/similar_media_coordinator.hpp"

// What the cleanup screen, its review page and the duplicates screen decide
// without a display.
namespace lumarex::cleanup {

// The text after a deletion: the count moved (the duplicates screen says
// "Removed", the review page "Moved"), then the count left where it was;
// the failure message when nothing went.
enum class DeletionWording { removed, moved };
std::string deletionMessage(const AppLocalizations& texts, DeletionWording wording, std::size_t succeeded,
                            std::size_t failed);

// The search's similar groups restricted to the items of the library.
std::vector<SimilarMediaGroup> pruned(const std::vector<SimilarMediaGroup>& groups,
                                      const std::vector<AlbumMediaItem>& items);

// The view counts of the given items only.
std::map<std::string, int> countsOfItems(const std::map<std::string, int>& counts,
                                         const std::vector<AlbumMediaItem>& items);

// The never-opened suggestion cannot be offered yet: view counting has not
// run long enough, or over too few items.
bool neverOpenedNotReady(std::size_t itemCount, localtime::Moment now,
                         std::optional<localtime::Moment> trackingStartedAt, const std::map<std::string, int>& counts,
                         const CleanupThresholds& thresholds);

// Whether a reason's review opens with its items ticked, and that first
// selection: every item but the copies kept in another album than their
// keeper.
bool preTicked(CleanupReason reason);
std::vector<std::string> initialSelection(const CleanupSuggestion& suggestion);

// "Select none" when anything is ticked, else "Select all": the selection
// after the press.
std::vector<std::string> selectAllOrNone(const std::vector<AlbumMediaItem>& items,
                                         const std::vector<std::string>& selectedIds);

// The items whose ids are ticked, in the order of the items.
std::vector<AlbumMediaItem> selectedOf(const std::vector<AlbumMediaItem>& items,
                                       const std::vector<std::string>& selectedIds);

// The look-alike groups the review shows as cards: each group's keeper and
// its copies still listed, with the size the suggestion gave it; none for
// any other reason, which shows a flat grid.
std::optional<std::vector<SimilarMediaGroup>> shownGroups(const CleanupSuggestion& suggestion,
                                                          const std::vector<AlbumMediaItem>& items);

// The entries of the cleanup list, top to bottom.
enum class CleanupEntry { subtitle, total, scanning, failed, empty, suggestion, notReady };
struct CleanupListFacts {
  std::size_t suggestionCount = 0;
  bool hasNeverOpenedSuggestion = false;
  bool searching = false;
  // The last load or the search failed: the failure shows and the tidy card
  // does not, since nothing says the library is tidy.
  bool failed = false;
  bool notReady = false;
};
std::vector<CleanupEntry> cleanupEntries(const CleanupListFacts& facts);

// Which progress reports reach the screen: at most one per 25 items.
class ProgressThrottle {
 public:
  // The duplicates screen: also every change of phase and every phase's
  // last report.
  bool showPhased(const SimilarMediaProgress& progress);
  // The cleanup screen: the phase is not shown; a new total starts the bar
  // again.
  bool showCounted(int done, int total);

  SimilarSearchPhase phase() const { return phase_; }
  int done() const { return done_; }
  int total() const { return total_; }
  void reset() { *this = ProgressThrottle{}; }

  static constexpr int kStep = 25;

 private:
  SimilarSearchPhase phase_ = SimilarSearchPhase::exact;
  int done_ = 0;
  int total_ = 0;
  int lastShownDone_ = 0;
};

// Loads one at a time: a request while one runs is served by a single
// further load, however many arrive.
class ReloadGate {
 public:
  // True when the caller may load now; false when it was queued behind the
  // running load.
  bool begin();
  // Ends the running load; true when one more load is due.
  bool finish();
  bool loading() const { return loading_; }
  bool pending() const { return pending_; }

 private:
  bool loading_ = false;
  bool pending_ = false;
};

}  // namespace lumarex::cleanup
