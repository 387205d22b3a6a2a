/*
 * Holds the decisions behind the cleanup screens as functions over plain values, plus two small
 * state holders. The functions match items by id to filter groups, counts and selections, and
 * cleanupEntries turns the list's facts into its rows. ProgressThrottle thins out progress
 * reports, and ReloadGate folds overlapping load requests into one further load.
 */
#include "screen_logic/cleanup/cleanup_rules.hpp"

#include <algorithm>

#include "screen_logic/cleanup/duplicates_results.hpp"

namespace lumarex::cleanup {

std::string deletionMessage(const AppLocalizations& texts, DeletionWording wording, std::size_t succeeded,
                            std::size_t failed) {
  // Also taken when both counts are zero, so an empty deletion reads as a failure.
  if (succeeded == 0) return texts.mediaDeleteFailedMessage();
  const auto count = static_cast<std::int64_t>(succeeded);
  std::string message =
      wording == DeletionWording::removed ? texts.duplicatesDeletedMessage(count) : texts.cleanupDeletedMessage(count);
  if (failed > 0) message += " " + texts.mediaTrashPartialFailureMessage(static_cast<std::int64_t>(failed));
  return message;
}

std::vector<SimilarMediaGroup> pruned(const std::vector<SimilarMediaGroup>& groups,
                                      const std::vector<AlbumMediaItem>& items) {
  std::set<std::string> ids;
  for (const auto& item : items) ids.insert(item.id);
  return keepingOnly(groups, ids);
}

// Items without a recorded count stay absent instead of getting a zero, and a repeated id is kept
// once.
std::map<std::string, int> countsOfItems(const std::map<std::string, int>& counts,
                                         const std::vector<AlbumMediaItem>& items) {
  std::map<std::string, int> kept;
  for (const auto& item : items) {
    if (const auto found = counts.find(item.id); found != counts.end()) kept.insert(*found);
  }
  return kept;
}

bool neverOpenedNotReady(std::size_t itemCount, localtime::Moment now,
                         std::optional<localtime::Moment> trackingStartedAt, const std::map<std::string, int>& counts,
                         const CleanupThresholds& thresholds) {
  return !neverOpenedEvidenceSufficient(itemCount, now, trackingStartedAt, counts, thresholds);
}

bool preTicked(CleanupReason reason) {
  switch (reason) {
    case CleanupReason::screenshots:
    case CleanupReason::messagingImages:
    case CleanupReason::exactDuplicates:
      return true;
    case CleanupReason::nearDuplicates:
    case CleanupReason::neverOpened:
    case CleanupReason::largeVideos:
      return false;
  }
  // Reached only by a value outside the listed reasons, which then opens unticked.
  return false;
}

std::vector<std::string> initialSelection(const CleanupSuggestion& suggestion) {
  if (!preTicked(suggestion.reason)) return {};
  // A set keeps the test per item cheap, while the loop over the items preserves their order in
  // the result.
  const std::set<std::string> reviewFirst(suggestion.reviewFirstIds.begin(), suggestion.reviewFirstIds.end());
  std::vector<std::string> ids;
  for (const auto& item : suggestion.items) {
    if (!reviewFirst.contains(item.id)) ids.push_back(item.id);
  }
  return ids;
}

std::vector<std::string> selectAllOrNone(const std::vector<AlbumMediaItem>& items,
                                         const std::vector<std::string>& selectedIds) {
  // A partial selection is cleared too, so selecting everything from there takes two presses.
  if (!selectedIds.empty()) return {};
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

std::vector<AlbumMediaItem> selectedOf(const std::vector<AlbumMediaItem>& items,
                                       const std::vector<std::string>& selectedIds) {
  const std::set<std::string> ids(selectedIds.begin(), selectedIds.end());
  std::vector<AlbumMediaItem> out;
  for (const auto& item : items) {
    if (ids.contains(item.id)) out.push_back(item);
  }
  return out;
}

std::optional<std::vector<SimilarMediaGroup>> shownGroups(const CleanupSuggestion& suggestion,
                                                          const std::vector<AlbumMediaItem>& items) {
  // None and an empty list differ: none means the flat grid, while an empty list means cards were
  // called for but no group has a copy left.
  if (suggestion.reason != CleanupReason::nearDuplicates || suggestion.groups.empty()) return std::nullopt;
  std::set<std::string> ids;
  for (const auto& item : items) ids.insert(item.id);
  std::vector<SimilarMediaGroup> shown;
  for (const auto& group : suggestion.groups) {
    if (group.items.empty()) continue;
    // The first item is the keeper and stays even when it is not among the items. With a group A,
    // B, C and only C listed, the card shows A and C; with neither B nor C listed, the group is
    // dropped below. The byte count is carried over unchanged.
    SimilarMediaGroup kept{group.kind, {group.items.front()}, group.reclaimableBytes};
    for (std::size_t i = 1; i < group.items.size(); ++i) {
      if (ids.contains(group.items[i].id)) kept.items.push_back(group.items[i]);
    }
    if (kept.items.size() > 1) shown.push_back(std::move(kept));
  }
  return shown;
}

std::vector<CleanupEntry> cleanupEntries(const CleanupListFacts& facts) {
  std::vector<CleanupEntry> entries{CleanupEntry::subtitle};
  if (facts.suggestionCount > 0) entries.push_back(CleanupEntry::total);
  if (facts.searching) entries.push_back(CleanupEntry::scanning);
  // An existing never-opened suggestion overrides the not-ready notice; a notice that does show
  // also keeps the empty card away.
  const bool notReadyShown = facts.notReady && !facts.hasNeverOpenedSuggestion;
  if (facts.failed) {
    entries.push_back(CleanupEntry::failed);
  } else if (facts.suggestionCount == 0 && !facts.searching && !notReadyShown) {
    entries.push_back(CleanupEntry::empty);
  }
  // One identical entry per suggestion, so a row's suggestion follows from its offset in this run.
  // Two suggestions during a search give subtitle, total, scanning, suggestion, suggestion.
  entries.insert(entries.end(), facts.suggestionCount, CleanupEntry::suggestion);
  if (notReadyShown) entries.push_back(CleanupEntry::notReady);
  return entries;
}

bool ProgressThrottle::showPhased(const SimilarMediaProgress& progress) {
  // After a report at 25 is shown, 26 to 49 of 100 are held back and 50 passes. The last test lets
  // the final report through however small its step, and a lower count within the same phase is
  // held back.
  if (progress.phase == phase_ && progress.done < lastShownDone_ + kStep && progress.done < progress.total) {
    return false;
  }
  phase_ = progress.phase;
  done_ = progress.done;
  total_ = progress.total;
  lastShownDone_ = progress.done;
  return true;
}

bool ProgressThrottle::showCounted(int done, int total) {
  // Unlike the phased variant, a count below the last one shown passes, so a search that starts
  // over with the same total resets the bar at once.
  if (total == total_ && done >= lastShownDone_ && done < lastShownDone_ + kStep && done < total) return false;
  done_ = done;
  total_ = total;
  lastShownDone_ = done;
  return true;
}

// Each true answer must be matched by a finish, or later requests only queue. Three calls during
// one load set the same flag and lead to a single repeat.
bool ReloadGate::begin() {
  if (loading_) {
    pending_ = true;
    return false;
  }
  loading_ = true;
  return true;
}

bool ReloadGate::finish() {
  // The gate is open again even when the answer is true, so the caller has to go through begin
  // once more for the further load.
  loading_ = false;
  const bool again = pending_;
  pending_ = false;
  return again;
}

}  // namespace lumarex::cleanup
