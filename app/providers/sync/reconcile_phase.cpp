/*
 * Compares the count and digest of the device's library with the service's summary and opens a
 * reconcile walk when they differ, or when no summary has come and the last check is old. The
 * decision is a plain function of its arguments, and its answer is then applied to the shared
 * state. At the end of a clean walk, ids found neither in the stored pages nor among the touched
 * ones are only suspects: the service is asked about them before anything is repaired. Closing
 * records whether the walk was clean, which shapes the wait before the next one.
 */
#include "providers/sync/reconcile_phase.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "core/log.hpp"
#include "providers/sync/adoption_phase.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/sync/sync_download_links.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

namespace {

using std::chrono::hours;

constexpr hours kBaseWait{6};
constexpr hours kVerifiedFor{1};
constexpr hours kLongestWait{7 * 24};
constexpr std::size_t kIdsPerLinkRequest = 100;

// 6 hours times 2 to the power of `exponent` (taken between 0 and 10), at
// most 7 days.
std::chrono::microseconds backedOffWait(int exponent) {
  // The clamp keeps the shift defined for negative or huge exponents. Exponent 4 gives 96 hours; 5
  // would give 192, so the cap of 168 applies from there on.
  const int clamped = std::clamp(exponent, 0, 10);
  return std::min<std::chrono::microseconds>(kBaseWait * (1 << clamped), kLongestWait);
}

// A missing time counts as long ago, so nothing waits on an event that never happened. At exactly
// `wait` the answer is already false.
bool lessThanAgo(std::optional<SyncTime> since, std::chrono::microseconds wait, SyncTime now) {
  return since && now - *since < wait;
}

}  // namespace

ReconcileDecision decideReconcile(const ReconcileState& current, std::int64_t generation,
                                  const std::optional<SyncLibrarySummary>& service, const DeviceLibrarySummary& device,
                                  SyncTime now) {
  ReconcileDecision decision;
  const bool inStep = service && service->mediaCount == device.count && service->digest == device.digest;
  // True when both digests equal those saved as the last walk began, so neither library has
  // changed in the compared sense since then. Absent saved digests never match.
  const bool sameAsLast = service && current.serverDigest == service->digest && current.deviceDigest == device.digest;
  const std::optional<SyncTime> started = current.startedAsOf(now);
  if (service) {
    if (inStep) {
      decision.comparison = SyncLibraryComparison::inStep;
    } else if (sameAsLast && started && current.clean) {
      decision.comparison = SyncLibraryComparison::differsAfterReconcile;
    } else {
      decision.comparison = SyncLibraryComparison::differs;
    }
  }
  // Placed after the comparison, so the caller still learns how the libraries stand while a walk
  // is open.
  if (current.active) return decision;

  if (inStep) {
    // The mark is renewed only if it is an hour old or some streak, digest or generation still
    // needs resetting. This spares a write to storage on every check that finds the libraries in
    // step.
    const bool recentlyVerified = generation > 0 && current.streak == 0 && !current.serverDigest &&
                                  current.uncleanStreak == 0 &&
                                  lessThanAgo(current.verifiedAsOf(now), kVerifiedFor, now);
    if (!recentlyVerified) decision.action = ReconcileDecision::Action::markVerified;
    return decision;
  }

  // After one unclean walk the wait is 6 hours, after two 12 and after three 24.
  const std::chrono::microseconds uncleanWait = (current.clean || current.uncleanStreak < 2)
                                                    ? std::chrono::microseconds(kBaseWait)
                                                    : backedOffWait(current.uncleanStreak - 1);
  const bool tooSoon = !current.clean && lessThanAgo(started, uncleanWait, now);
  auto start = [&](std::string reason, int streak, bool withDigests) {
    decision.action = ReconcileDecision::Action::start;
    decision.reason = std::move(reason);
    decision.streak = streak;
    if (withDigests && service) {
      decision.serverDigest = service->digest;
      decision.deviceDigest = device.digest;
    }
  };

  // Generation becomes 1 once the libraries are found in step or a walk closes clean. Until then a
  // walk starts even without a summary, held back only by the wait after an unclean one.
  if (generation <= 0) {
    if (!tooSoon) start("generation", 0, true);
    return decision;
  }
  // With nothing to compare, age decides: a walk starts once the last check is 7 days old. After
  // an unclean walk only the last verification counts as a check.
  if (!service) {
    const std::optional<SyncTime> lastChecked =
        current.clean ? current.lastCheckedAsOf(now) : current.verifiedAsOf(now);
    if (tooSoon || lessThanAgo(lastChecked, kLongestWait, now)) return decision;
    start("backstop", 0, false);
    return decision;
  }
  // If a clean walk left both digests as they were, another is unlikely to help soon, so the waits
  // grow: streak 0 waits 6 hours and starts the next walk with streak 1, which then waits 12. A
  // change in either digest brings back 6 hours and streak 0.
  const bool backOff = sameAsLast && current.clean;
  const std::chrono::microseconds wait = backOff ? backedOffWait(current.streak) : std::chrono::microseconds(kBaseWait);
  if (lessThanAgo(started, wait, now)) return decision;
  start("digest", backOff ? current.streak + 1 : 0, true);
  return decision;
}

Task<void> ReconcilePhase::considerReconcile(const RunContext& run, const SyncStatus& status) {
  const SyncTime now = with_.now();
  if (!state_.persistenceAvailable || !state_.idleForComparison(now)) co_return;
  // Without a service summary the device's side is never read by the decision, so the work of
  // summing it up is skipped.
  const DeviceLibrarySummary device =
      status.library ? deviceLibrarySummary(state_) : DeviceLibrarySummary{0, std::string(LibraryDigest::empty)};
  const ReconcileDecision decision =
      decideReconcile(state_.reconcile, state_.reconcileGeneration, status.library, device, now);
  if (decision.comparison) state_.libraryComparison = *decision.comparison;
  switch (decision.action) {
    case ReconcileDecision::Action::none:
      co_return;
    case ReconcileDecision::Action::markVerified:
      state_.reconcileGeneration = 1;
      state_.reconcile =
          state_.reconcile.copyWith({.streak = 0, .uncleanStreak = 0, .verifiedAt = now, .clearDigests = true});
      co_await persistence_.persistState();
      co_return;
    case ReconcileDecision::Action::start:
      if (!run.current()) co_return;
      co_await startReconcile(decision.reason, decision.streak, decision.serverDigest, decision.deviceDigest);
      co_return;
  }
}

Task<void> ReconcilePhase::startReconcile(std::string reason, int streak, std::optional<std::string> serverDigest,
                                          std::optional<std::string> deviceDigest) {
  // Pages and touched ids of an earlier walk must go first, or their ids would count as seen in
  // this one.
  co_await clearReconcilePages();
  state_.clearReconcileTouched();
  ReconcileState next;
  next.active = true;
  next.pages = 0;
  next.reason = std::move(reason);
  next.startedAt = with_.now();
  next.serverDigest = std::move(serverDigest);
  next.deviceDigest = std::move(deviceDigest);
  next.streak = streak;
  // Carried over because the waits in `decideReconcile` rest on them; a fresh state would forget
  // them.
  next.verifiedAt = state_.reconcile.verifiedAt;
  next.uncleanStreak = state_.reconcile.uncleanStreak;
  next.clean = true;
  next.interrupted = false;
  state_.reconcile = std::move(next);
  state_.reconcileStartedInRun = true;
  co_await persistence_.persistState();
}

Task<void> ReconcilePhase::clearReconcilePages() {
  if (state_.persistenceAvailable) {
    try {
      co_await persistence_.deleteKeysWithPrefix(std::string(kReconcileSeenPrefix));
    } catch (const std::exception& error) {
      // A failed delete is only logged. The page count still drops to 0 below, so `seenIds` reads
      // none of the pages left behind.
      log::message(std::string("sync: stored reconcile pages stay (") + error.what() + ")");
    }
  }
  state_.reconcilePageIds.clear();
  if (state_.reconcile.pages != 0) state_.reconcile = state_.reconcile.copyWith({.pages = 0});
}

std::set<std::string, std::less<>> ReconcilePhase::seenIds() const {
  SyncIds seen;
  for (int page = 0; page < state_.reconcile.pages; ++page) {
    const std::optional<BoxValue> stored =
        persistence_.storedValue(std::string(kReconcileSeenPrefix) + std::to_string(page));
    // Ids on a missing page count as unseen. That only makes them suspects, which the service must
    // still confirm.
    if (!stored) continue;
    if (const auto* texts = std::get_if<BoxTextList>(&stored->data)) {
      seen.insert(texts->items.begin(), texts->items.end());
    } else if (const auto* list = std::get_if<BoxList>(&stored->data)) {
      for (const BoxValue& item : list->items) {
        if (const auto* text = std::get_if<std::string>(&item.data)) seen.insert(*text);
      }
    }
  }
  return seen;
}

Task<void> ReconcilePhase::finishReconcile(const RunContext& run, LibraryChanges&) {
  // Taken now because `closeReconcile` needs the verdict. An unclean walk may have missed items,
  // so it proves nothing about unseen ids and goes straight to closing.
  const bool clean = state_.reconcile.clean;
  if (clean && state_.lastManifestAt) {
    const SyncIds seen = seenIds();
    const SyncIds& touched = state_.reconcileTouched();
    auto unseen = [&](const std::string& id) { return !seen.contains(id) && !touched.contains(id); };

    std::vector<std::string> uploadCandidates;
    for (const auto& [id, record] : state_.mediaRecords()) {
      if (record.isUploadPlaceholder() || !unseen(id)) continue;
      // An item updated after the last manifest may be absent from the walk simply for being
      // newer, and one the push cannot send could not be repaired.
      if (record.remoteUpdatedAt > *state_.lastManifestAt || !state_.pushCanSend(record)) continue;
      uploadCandidates.push_back(id);
    }
    std::vector<std::string> owedCandidates;
    for (const auto& [id, owed] : state_.owedDownloads()) {
      if (unseen(id)) owedCandidates.push_back(id);
    }
    // Joins both lists without asking twice: uploads a, b and owed b, c give a, b, c.
    std::vector<std::string> asked = uploadCandidates;
    const SyncIds uploadSet(uploadCandidates.begin(), uploadCandidates.end());
    for (const std::string& id : owedCandidates) {
      if (!uploadSet.contains(id)) asked.push_back(id);
    }

    SyncIds notFound;
    SyncIds deleted;
    bool answered = true;
    // 250 ids go out as requests of 100, 100 and 50.
    for (std::size_t from = 0; from < asked.size() && answered; from += kIdsPerLinkRequest) {
      const auto end = asked.begin() + static_cast<std::ptrdiff_t>(std::min(asked.size(), from + kIdsPerLinkRequest));
      std::vector<std::string> chunk(asked.begin() + static_cast<std::ptrdiff_t>(from), end);
      std::optional<SyncDownloadLinks> links;
      try {
        links = co_await with_.syncRepository.fetchDownloadLinks(std::move(chunk), run.sessionToken().value_or(""));
      } catch (const std::exception& error) {
        if (run.current()) log::message(std::string("sync: the reconcile repairs nothing (") + error.what() + ")");
      }
      // Leaves the walk active and its pages in place, since a run no longer current must not
      // close it.
      if (!run.current()) co_return;
      // A failed request leaves `links` empty and lands here too. One batch without a usable
      // answer cancels the repairs for all of them, including those already answered.
      if (!links || !links->reportsUnavailable) {
        answered = false;
        break;
      }
      for (const auto& [id, reason] : links->unavailable) {
        if (reason == "not_found") notFound.insert(id);
        if (reason == "deleted") deleted.insert(id);
      }
    }

    if (answered) {
      int reuploads = 0;
      for (const std::string& id : uploadCandidates) {
        if (!notFound.contains(id)) continue;
        // Looked up again because the records may have changed while the requests were under way.
        const SyncMediaRecord* record = state_.record(id);
        if (record == nullptr) continue;
        // The old checksum is handed over before the placeholder drops it. The placeholder's
        // fingerprint no longer matches the file, so the push does not take the item for already
        // sent.
        state_.setUploadAsNew(id, record->checksumSha256);
        if (record->fingerprint != kPendingUploadFingerprint) {
          SyncMediaRecord placeholder = *record;
          placeholder.fingerprint = std::string(kPendingUploadFingerprint);
          placeholder.checksumSha256.reset();
          placeholder.localChecksum.reset();
          state_.storeRecord(std::move(placeholder));
        }
        ++reuploads;
      }
      for (const std::string& id : owedCandidates) {
        // Either answer means there is nothing left to fetch. Uploads above react to `not_found`
        // alone, so an item deleted on the service is not sent back.
        if (notFound.contains(id) || deleted.contains(id)) state_.settleOwedDownload(id);
      }
      if (reuploads > 0) state_.localLibraryDirty = true;
    }
  }
  co_await closeReconcile(clean);
}

Task<void> ReconcilePhase::closeReconcile(bool clean) {
  co_await clearReconcilePages();
  state_.clearReconcileTouched();
  // One clean walk resets the streak; each unclean one lengthens the wait worked out in
  // `decideReconcile`.
  const int uncleanStreak = clean ? 0 : state_.reconcile.uncleanStreak + 1;
  state_.reconcile = state_.reconcile.copyWith(
      {.active = false, .clean = clean, .interrupted = false, .pages = 0, .uncleanStreak = uncleanStreak});
  if (clean) state_.reconcileGeneration = 1;
  // The replay's window is complete: it ends with this walk.
  if (state_.adoptionReplayStarted) endAdoptionReplay(state_);
  co_await persistence_.persistState();
}

}  // namespace lumarex
