/*
 * Reads the image cache's status and clears the cache through two ports, and derives from the
 * result what the rows show. start and clear launch readStatus and clearNow in the state's task
 * scope; both coroutines write the shared status and flags, then notify the listeners.
 * Cancellation passes straight through, while other failures are logged and leave the status
 * unknown.
 */
#include "screen_logic/settings/thumbnail_cache_section_state.hpp"

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "screen_logic/format/byte_size_format.hpp"

namespace lumarex {

ThumbnailCacheSectionState::ThumbnailCacheSectionState(ThumbnailCacheSectionPorts ports) : ports_(std::move(ports)) {}

ThumbnailCacheSectionState::~ThumbnailCacheSectionState() = default;

void ThumbnailCacheSectionState::start() {
  tasks_.start(readStatus(), "Image cache: status not read");
}

Task<void> ThumbnailCacheSectionState::readStatus() {
  try {
    status_ = co_await ports_.readStatus();
  } catch (const Cancelled&) {
    // Rethrown before the general handler can log it as a failure; the flags stay as they were and
    // no listener is notified.
    throw;
  } catch (...) {
    log::failure("Image cache: status not read", std::current_exception());
    status_.reset();
  }
  loading_ = false;
  notifyListeners();
}

void ThumbnailCacheSectionState::clear(std::function<void(ThumbnailCacheClearOutcome)> onOutcome) {
  if (loading_ || clearing_) return;
  // The lambda takes the state and callback as parameters instead of capturing them: parameters
  // live in the coroutine's frame, while captures would die with the temporary lambda at the end
  // of this statement.
  tasks_.start(
      [](ThumbnailCacheSectionState& state, std::function<void(ThumbnailCacheClearOutcome)> onOutcome) -> Task<void> {
        const ThumbnailCacheClearOutcome outcome = co_await state.clearNow();
        if (onOutcome) onOutcome(outcome);
      }(*this, std::move(onOutcome)),
      "Image cache: not cleared");
}

Task<ThumbnailCacheClearOutcome> ThumbnailCacheSectionState::clearNow() {
  clearing_ = true;
  notifyListeners();
  ThumbnailCacheClearOutcome outcome = ThumbnailCacheClearOutcome::cleared;
  try {
    co_await ports_.clear();
    // Sharing the try block means that a clear that worked but whose status read failed is also
    // reported as failed.
    status_ = co_await ports_.readStatus();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Image cache: not cleared", std::current_exception());
    status_.reset();
    outcome = ThumbnailCacheClearOutcome::failed;
  }
  loading_ = false;
  clearing_ = false;
  notifyListeners();
  co_return outcome;
}

bool ThumbnailCacheSectionState::canClear() const {
  if (loading_ || clearing_) return false;
  if (!status_) return true;
  // Both must be above 0, so files that total 0 bytes do not enable the clear.
  return status_->totalBytes > 0 && status_->fileCount > 0;
}

std::string ThumbnailCacheSectionState::storageLine(const AppLocalizations& texts) const {
  if (loading_) return texts.thumbnailCacheStorageLoading();
  if (!status_) return texts.thumbnailCacheStorageUsed("–");
  return texts.thumbnailCacheStorageUsed(formatByteSize(static_cast<std::int64_t>(status_->totalBytes)));
}

std::string ThumbnailCacheSectionState::clearLabel(const AppLocalizations& texts) const {
  return clearing_ ? texts.thumbnailCacheClearingAction() : texts.thumbnailCacheClearAction();
}

std::vector<SettingsChoice<int>> thumbnailCacheQualityChoices(const AppLocalizations& texts) {
  return {{0, texts.thumbnailCacheQualityVeryLow()},
          {1, texts.thumbnailCacheQualityLow()},
          {2, texts.thumbnailCacheQualityBalanced()},
          {3, texts.thumbnailCacheQualityHigh()},
          {4, texts.thumbnailCacheQualityVeryHigh()}};
}

}  // namespace lumarex
