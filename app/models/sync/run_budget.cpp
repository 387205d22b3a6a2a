/*
 * Counts down the items and bytes a run has left. The caller sets pushing, asks admits and reports
 * the finished transfer to consume. The flags set there then decide whether a file larger than the
 * remaining bytes may still go.
 */
#include "models/sync/run_budget.hpp"

namespace lumarex {

namespace {
std::optional<std::int64_t> reserveOf(std::optional<std::int64_t> limit) {
  if (!limit) return std::nullopt;
  // Rounds in favour of downloads: a limit of 5 reserves 3, so uploads stop after 2 items.
  return *limit - *limit / 2;
}
}  // namespace

RunBudget::RunBudget(const SyncTuning& tuning)
    : itemsLeft(tuning.itemsPerRun),
      bytesLeft(tuning.bytesPerRun),
      bytesTotal(tuning.bytesPerRun),
      pushItemReserve(reserveOf(tuning.itemsPerRun)),
      pushByteReserve(reserveOf(tuning.bytesPerRun)) {}

bool RunBudget::admits(std::int64_t sizeBytes) const {
  if (itemsLeft && *itemsLeft <= 0) return false;
  if (pushing) {
    if (pushItemReserve && itemsLeft && *pushItemReserve >= *itemsLeft) return false;
    if (pushByteReserve && bytesLeft && anyConsumed && *bytesLeft - sizeBytes < *pushByteReserve) return false;
  }
  if (!bytesLeft || *bytesLeft >= sizeBytes) return true;
  if (pushing) return !anyConsumed && bytesTotal && sizeBytes > *bytesTotal;
  return !downloadConsumed;
}

void RunBudget::consume(std::int64_t sizeBytes, bool isDownload) {
  anyConsumed = true;
  if (isDownload) downloadConsumed = true;
  if (itemsLeft) *itemsLeft -= 1;
  if (bytesLeft) *bytesLeft = *bytesLeft > sizeBytes ? *bytesLeft - sizeBytes : 0;
}

}  // namespace lumarex
