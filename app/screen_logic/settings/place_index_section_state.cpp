/*
 * Runs the reading and forgetting of place names for the media library and supplies the texts and
 * progress the settings view shows. Both actions start as tasks in the section's scope, and
 * indexing_ and clearing_ keep them from overlapping. A run reports through callbacks, and stop
 * merely raises a flag that the run polls. The counts are read again after a run or a successful
 * clearing.
 */
#include "screen_logic/settings/place_index_section_state.hpp"

#include "core/cancelled.hpp"
#include "core/log.hpp"

namespace lumarex {

PlaceIndexSectionState::PlaceIndexSectionState(PlaceIndexSectionPorts ports) : ports_(std::move(ports)) {}

PlaceIndexSectionState::~PlaceIndexSectionState() {
  *gone_ = true;
}

void PlaceIndexSectionState::start() {
  tasks_.start(refreshCounts(), "Place names: counts not read");
}

Task<void> PlaceIndexSectionState::refreshCounts() {
  try {
    counts_ = co_await ports_.counts();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The counts shown stay what they were.
    log::failure("Place names: counts not read", std::current_exception());
    co_return;
  }
  notifyListeners();
}

void PlaceIndexSectionState::readLocations() {
  if (indexing_ || clearing_) return;
  tasks_.start(run(), "Place names: run failed");
}

Task<void> PlaceIndexSectionState::run() {
  if (indexing_ || clearing_) co_return;
  indexing_ = true;
  stopRequested_ = false;
  progress_.reset();
  notifyListeners();
  try {
    std::vector<AlbumMediaItem> items = co_await ports_.loadAllMedia();
    // The callbacks share ownership of the flag, so they can still read it after the section is
    // destroyed. They test it before touching any member.
    std::shared_ptr<bool> gone = gone_;
    co_await ports_.index(
        std::move(items), [this, gone] { return *gone || stopRequested_; },
        [this, gone](MediaLocationIndexProgress progress) {
          if (*gone) return;
          progress_ = progress;
          notifyListeners();
        });
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Place names: run failed", std::current_exception());
  }
  indexing_ = false;
  stopRequested_ = false;
  progress_.reset();
  notifyListeners();
  // Also reached after a stopped or failed run, which may have indexed some items already.
  co_await refreshCounts();
}

void PlaceIndexSectionState::stop() {
  if (!indexing_ || stopRequested_) return;
  stopRequested_ = true;
  notifyListeners();
}

void PlaceIndexSectionState::forget(std::function<void()> onCleared) {
  if (indexing_ || clearing_) return;
  // The state and callback are parameters, not captures: the coroutine keeps its parameters,
  // whereas captures would die with the temporary lambda at its first suspension.
  tasks_.start(
      [](PlaceIndexSectionState& state, std::function<void()> onCleared) -> Task<void> {
        if (co_await state.forgetNow() && onCleared) onCleared();
      }(*this, std::move(onCleared)),
      "Place names: not forgotten");
}

Task<bool> PlaceIndexSectionState::forgetNow() {
  if (indexing_ || clearing_) co_return false;
  clearing_ = true;
  notifyListeners();
  bool cleared = false;
  try {
    // In this order; the first failure ends it.
    co_await ports_.clearLocations();
    co_await ports_.clearScanMarks();
    co_await ports_.clearOccasions();
    cleared = true;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Place names: not forgotten", std::current_exception());
  }
  clearing_ = false;
  notifyListeners();
  if (cleared) co_await refreshCounts();
  co_return cleared;
}

std::string PlaceIndexSectionState::title(const AppLocalizations& texts) const {
  if (counts_ && counts_->examined > 0) return texts.placeIndexSummary(counts_->named, counts_->located);
  return texts.placeIndexEmptyDescription();
}

std::optional<double> PlaceIndexSectionState::fraction() const {
  if (!progress_) return std::nullopt;
  // An empty library counts as complete, which also avoids dividing by zero.
  if (progress_->total <= 0) return 1.0;
  const double value = static_cast<double>(progress_->done) / progress_->total;
  // Clamped to 0..1: 3 of 12 gives 0.25, and 13 of 12 gives 1.0.
  return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

std::string PlaceIndexSectionState::progressLine(const AppLocalizations& texts) const {
  if (!progress_ || progress_->total <= 0) return {};
  return texts.placeIndexProgress(progress_->done, progress_->total);
}

}  // namespace lumarex
