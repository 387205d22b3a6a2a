#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album_media_item.hpp"
#include "services/export/library_export.hpp"
#include "services/export/media_export_service.hpp"
#include "ui/features/media_actions/media_action_context.hpp"

namespace lumarex::ui {

// The copying that an export hands to the export service; tests slow it or
// watch it.
struct MediaExportWriters {
  std::function<Task<bool>(std::string from, std::string to)> writeFile;
  std::function<Task<void>(std::string from, std::string to)> writeFileDirect;
  std::function<Task<MediaExportOutcome>(std::vector<ExportItem>, std::string folder, std::function<bool()> isCancelled,
                                         std::function<void(const LibraryExportProgress&)> onProgress)>
      exportFiles;
  // Gives back a picked folder; the export service's own when not given.
  std::function<void(const std::string& folder)> releaseFolder;

  // The export service's own writers.
  static MediaExportWriters platform();
};

// Copies one media file, or a list of them, to a place outside the library
// that the user picks, and tells the outcome in one message. Built for one
// export; it must outlive the export it runs.
class MediaExportFlow {
 public:
  static constexpr std::chrono::milliseconds kProgressDelay{400};

  MediaExportFlow(MediaActionContext context, std::function<void(std::string)> showMessage,
                  MediaExportWriters writers = MediaExportWriters::platform());

  // Through the save dialog.
  Task<void> exportItem(AlbumMediaItem item);
  // Into one folder from the folder dialog, with a progress dialog when it
  // takes longer than `kProgressDelay`.
  Task<void> exportItems(std::vector<AlbumMediaItem> items);

  // The outcome of a list export as one message, parts joined by " · ".
  static std::string resultMessage(const AppLocalizations& texts, const MediaExportOutcome& outcome);

  // Picks a place with `pick` until the folder `folderOf` makes of it lies
  // outside the library; answers that folder, or none. Every picked place
  // given up on the way goes to `onDiscarded`.
  Task<std::optional<std::string>> pickAllowedFolder(std::function<Task<PickedPath>()> pick,
                                                     std::function<std::string(const std::string&)> folderOf,
                                                     std::string failure,
                                                     std::function<void(const std::string&)> onDiscarded = {});

 private:
  Task<std::optional<MediaExportOutcome>> runWithProgress(const std::vector<ExportItem>& plan, std::string folder);
  Task<bool> askForAnotherFolder();
  void say(const std::string& text) const;
  void release(const std::string& folder) const;

  MediaActionContext context_;
  std::function<void(std::string)> showMessage_;
  MediaExportWriters writers_;
};

}  // namespace lumarex::ui
