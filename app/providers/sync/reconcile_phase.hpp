#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "models/sync/sync_status.hpp"
#include "providers/sync/library_digest.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class SyncStatePersistence;

// The box keys under which a running reconcile keeps the media ids of each
// committed manifest page, followed by the page number from 0.
inline constexpr std::string_view kReconcileSeenPrefix = "reconcileSeen:";

// What the library comparison of a clean, idle run decides.
struct ReconcileDecision {
  enum class Action { none, markVerified, start };

  // The library comparison to show; none leaves it as it was (a status
  // without a library summary).
  std::optional<SyncLibraryComparison> comparison;
  Action action = Action::none;
  // For `start`.
  std::string reason;
  int streak = 0;
  std::optional<std::string> serverDigest;
  std::optional<std::string> deviceDigest;

  bool operator==(const ReconcileDecision&) const = default;
};

// Compares the service's summary with the device's and decides whether the
// libraries count as verified now or a reconcile starts, and why:
// "generation" until the libraries were first found in step, "backstop"
// every 7 days without a summary, "digest" when they differ, backing off
// for the same pair of digests and after unclean passes. Times of `current`
// more than 300 s ahead of `now` count as none.
ReconcileDecision decideReconcile(const ReconcileState& current, std::int64_t generation,
                                  const std::optional<SyncLibrarySummary>& service, const DeviceLibrarySummary& device,
                                  SyncTime now);

// The library reconcile: the digest comparison at the end of a clean run,
// the start of a full manifest walk and its finish, which repairs what the
// walk found missing on the service.
class ReconcilePhase final : public SyncPhase {
 public:
  ReconcilePhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence)
      : SyncPhase(state, with), persistence_(persistence) {}

  // Compares the libraries and, when due, starts a reconcile. For runs that
  // ended without a storage hold, a quota stop or item failures.
  Task<void> considerReconcile(const RunContext& run, const SyncStatus& status);

  // Starts a walk of the whole manifest from its beginning; the run then
  // schedules its "reconcile" follow-up. Writes the state.
  Task<void> startReconcile(std::string reason, int streak, std::optional<std::string> serverDigest,
                            std::optional<std::string> deviceDigest);

  // Forgets the stored pages of seen ids (a failing delete is ignored) and
  // the current page's ids; the page count becomes 0. Writes nothing else.
  Task<void> clearReconcilePages();

  // Ends the active reconcile once its whole window was pulled. A clean pass
  // first asks the service about what the walk did not see: a synced record
  // the service does not know goes up again under its id, an owed download
  // it no longer has is dropped. Only an answer that lists the unavailable
  // ids is trusted. A run that stops meanwhile leaves the reconcile open.
  Task<void> finishReconcile(const RunContext& run, LibraryChanges& changes);

 private:
  std::set<std::string, std::less<>> seenIds() const;
  Task<void> closeReconcile(bool clean);

  SyncStatePersistence& persistence_;
};

}  // namespace lumarex
