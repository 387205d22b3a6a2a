#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/generation.hpp"
#include "core/task.hpp"
#include "l10n/app_localizations.hpp"
#include "models/album_media_item.hpp"
#include "services/export/library_export.hpp"
#include "services/export/media_export_service.hpp"

namespace lumarex {
class AlbumsProvider;
}

namespace lumarex::ui {

// What the library export reads and calls.
struct ExportLibraryServices {
  // Every item of the library, its albums scanned afresh.
  std::function<Task<std::vector<AlbumMediaItem>>()> loadAllMedia;
  // The title of an item's album; its folder is named after it.
  std::function<std::string(const AlbumMediaItem&)> albumTitleOf;
  // The folder dialog, run while the app lock counts the app as away; none
  // when the user cancels.
  std::function<Task<PickedPath>()> pickFolder;
  // Gives up a picked folder once the run is over.
  std::function<void(const std::string&)> releaseFolder;
  // The copy into the folder.
  std::function<Task<LibraryExportProgress>(
      std::vector<ExportItem> items, std::string root, std::function<bool()> isCancelled,
      std::function<void(const LibraryExportProgress&)> onProgress, ExportLibraryOptions options)>
      exportFiles = exportLibrary;

  // Over the library state and the export service.
  static ExportLibraryServices of(AlbumsProvider& albums, const MediaExportService& exports);
};

// What the dialog says under its explanation.
struct ExportLibraryMessage {
  enum class Kind {
    empty,    // nothing in the library
    summary,  // the counts of the finished (or stopped) run
    failed,   // collecting or copying failed as a whole
  };
  Kind kind = Kind::summary;
  LibraryExportProgress progress;

  bool operator==(const ExportLibraryMessage&) const = default;

  // The text in the catalogue's language: for a summary the non-empty ones
  // of written, skipped and failed, joined by " · ".
  std::string text(const AppLocalizations& texts) const;
};

// The state of the library export dialog: collecting the library, asking for
// the folder, copying with progress and stopping on request. Notifies after
// every change. Destroying it stops a running copy before its next file; the
// copy then ends without touching this state.
class ExportLibraryDialogState : public ChangeNotifier {
 public:
  explicit ExportLibraryDialogState(ExportLibraryServices services);
  ~ExportLibraryDialogState() override;

  bool loading() const { return loading_; }
  bool running() const { return running_; }
  bool cancelled() const { return *cancelled_; }
  const std::optional<LibraryExportProgress>& progress() const { return progress_; }
  const std::optional<ExportLibraryMessage>& message() const { return message_; }

  // One run: collect, ask for a folder, copy, sum up. Does nothing while a
  // run is loading or copying.
  Task<void> start();
  // Asks a running copy to stop before its next file.
  void cancel();

 private:
  void changed() { notifyListeners(); }

  ExportLibraryServices services_;
  bool loading_ = false;
  bool running_ = false;
  // Shared with the copy, which may outlive this state.
  std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
  std::optional<LibraryExportProgress> progress_;
  std::optional<ExportLibraryMessage> message_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
