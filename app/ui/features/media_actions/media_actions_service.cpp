/*
 * Answers share and edit with false, and compares one file's version between watch and check. A
 * version is the pair of modification time and size. When a fresh read differs from the stored
 * pair, check updates its item and passes it to the callback.
 */
#include "ui/features/media_actions/media_actions_service.hpp"

#include <sys/stat.h>

#include <utility>

namespace lumarex::ui {
namespace {

std::optional<std::pair<localtime::Moment, std::int64_t>> statVersion(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Seconds and nanoseconds are joined at microsecond precision: 5 s and 1234567 ns give 5001234
  // microseconds, and the last 567 ns are dropped.
  const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(
                                                                   std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  return std::make_pair(localtime::Moment(std::chrono::duration_cast<std::chrono::microseconds>(since)),
                        static_cast<std::int64_t>(st.st_size));
}

}  // namespace

Task<bool> MediaActionsService::share(std::vector<AlbumMediaItem>) const {
  co_return false;
}

Task<bool> MediaActionsService::edit(AlbumMediaItem) const {
  co_return false;
}

ExternalEditWatcher::ExternalEditWatcher(VersionReader reader)
    : reader_(reader ? std::move(reader) : VersionReader(statVersion)) {}

void ExternalEditWatcher::watch(AlbumMediaItem item, std::function<void(AlbumMediaItem)> onChanged) {
  ++generation_;
  auto version = reader_(item.path);
  if (!version) return;
  item_ = std::move(item);
  version_ = version;
  onChanged_ = std::move(onChanged);
}

void ExternalEditWatcher::check() {
  if (!item_ || !version_) return;
  const auto generation = generation_;
  auto now = reader_(item_->path);
  // The generation differs when watch or dispose ran during the read, and the answer then belongs
  // to an older watch.
  if (generation != generation_ || !now || *now == *version_) return;
  item_->modifiedAt = now->first;
  item_->sizeBytes = now->second;
  // Stored before the callback runs, so the same change is reported once.
  version_ = now;
  if (onChanged_) onChanged_(*item_);
}

void ExternalEditWatcher::dispose() {
  ++generation_;
  item_.reset();
  version_.reset();
  onChanged_ = {};
}

}  // namespace lumarex::ui
