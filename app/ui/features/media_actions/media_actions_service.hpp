#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/task.hpp"
#include "models/album_media_item.hpp"

namespace lumarex::ui {

// Hands items to the system's share function and to an external editor. The
// desktop offers neither, so both answer "not done" at once and the caller
// shows its failure message.
class MediaActionsService {
 public:
  Task<bool> share(std::vector<AlbumMediaItem> items) const;
  Task<bool> edit(AlbumMediaItem item) const;
};

// Notices that a file handed to an external editor changed, when the app
// resumes. Nothing hands files to an editor here, so it never fires; kept
// so the viewer and the book are built the same way everywhere.
class ExternalEditWatcher {
 public:
  using VersionReader = std::function<std::optional<std::pair<localtime::Moment, std::int64_t>>(const std::string&)>;

  explicit ExternalEditWatcher(VersionReader reader = {});

  void watch(AlbumMediaItem item, std::function<void(AlbumMediaItem)> onChanged);
  void check();
  void dispose();

 private:
  VersionReader reader_;
  std::optional<AlbumMediaItem> item_;
  std::optional<std::pair<localtime::Moment, std::int64_t>> version_;
  std::function<void(AlbumMediaItem)> onChanged_;
  std::uint64_t generation_ = 0;
};

}  // namespace lumarex::ui
