/*
 * Runs one library export as a single coroutine, start(), and keeps what the dialog shows of it.
 * The run collects the items, asks for a folder, builds the export list and copies, calling
 * changed() as its visible state moves on. The state may be destroyed during any of the waits, so
 * the run tests a life token after each before it touches a member. What the copy needs beyond
 * that point, the cancel flag and the folder's release, is held apart from the state.
 */
#include "ui/features/export_library/export_library_dialog_state.hpp"

#include <exception>
#include <map>
#include <utility>

#include "core/log.hpp"
#include "providers/albums/albums_provider.hpp"

namespace lumarex::ui {

// The callbacks hold both arguments by reference, so the provider and the service have to outlive
// the returned services and any run using them. exportFiles keeps its default.
ExportLibraryServices ExportLibraryServices::of(AlbumsProvider& albums, const MediaExportService& exports) {
  ExportLibraryServices services;
  services.loadAllMedia = [&albums] { return albums.loadAllMediaFresh(); };
  services.albumTitleOf = [&albums](const AlbumMediaItem& item) { return albums.albumTitleForItem(item); };
  services.pickFolder = [&exports] { return exports.pickDirectory(); };
  services.releaseFolder = [&exports](const std::string& folder) { exports.releaseDirectory(folder); };
  return services;
}

std::string ExportLibraryMessage::text(const AppLocalizations& texts) const {
  switch (kind) {
    case Kind::empty:
      return texts.exportLibraryEmpty();
    case Kind::failed:
      return texts.storageOperationFailedMessage();
    case Kind::summary:
      break;
  }
  std::string joined = texts.exportLibraryDone(progress.exported);
  // A part whose catalogue text is empty is left out together with its separator, so a run with
  // nothing to say about skipped files reads "done · failed".
  for (const std::string& part :
       {texts.exportLibrarySkipped(progress.skipped), texts.exportLibraryFailed(progress.failed)}) {
    if (!part.empty()) joined += " · " + part;
  }
  return joined;
}

ExportLibraryDialogState::ExportLibraryDialogState(ExportLibraryServices services) : services_(std::move(services)) {}

// The flag tells a running copy to stop, and revoking the life token makes start() and its
// progress callback return before they use this object.
ExportLibraryDialogState::~ExportLibraryDialogState() {
  *cancelled_ = true;
  life_.revoke();
}

void ExportLibraryDialogState::cancel() {
  // Outside a run, or when already asked, nothing changes and no one is notified. running_ stays
  // true here; start() clears it once the copy has returned.
  if (!running_ || *cancelled_) return;
  *cancelled_ = true;
  changed();
}

Task<void> ExportLibraryDialogState::start() {
  if (loading_ || running_) co_return;
  // Taken before the first wait, while this object surely exists.
  const LifeToken alive = life_.token();
  loading_ = true;
  message_.reset();
  changed();

  std::vector<AlbumMediaItem> items;
  bool collected = true;
  try {
    items = co_await services_.loadAllMedia();
  } catch (const std::exception& error) {
    log::debug(std::string("Library export: collecting the library failed: ") + error.what());
    // Only noted here, because members may not be touched until the life test below has passed.
    collected = false;
  }
  if (!alive) co_return;
  loading_ = false;
  if (!collected) {
    message_ = ExportLibraryMessage{.kind = ExportLibraryMessage::Kind::failed};
    changed();
    co_return;
  }
  if (items.empty()) {
    message_ = ExportLibraryMessage{.kind = ExportLibraryMessage::Kind::empty};
    changed();
    co_return;
  }
  // Tells listeners that loading is over before the folder dialog opens.
  changed();

  PickedPath folder;
  try {
    folder = co_await services_.pickFolder();
  } catch (const std::exception& error) {
    log::debug(std::string("Library export: the folder dialog failed: ") + error.what());
    if (alive) {
      message_ = ExportLibraryMessage{.kind = ExportLibraryMessage::Kind::failed};
      changed();
    }
    co_return;
  }
  // The user cancelled: there is no folder to give up and no message to show.
  if (!folder) co_return;
  // Kept apart from this state: the folder is given up even when the dialog
  // closed meanwhile.
  auto release = [releaseFolder = services_.releaseFolder, path = *folder] {
    // Calling an empty std::function would throw.
    if (!releaseFolder) return;
    // An exception leaving this point after the copy would end start() with running_ still true,
    // so it is logged and dropped.
    try {
      releaseFolder(path);
    } catch (const std::exception& error) {
      log::debug(std::string("Library export: giving up the folder failed: ") + error.what());
    }
  };
  if (!alive) {
    release();
    co_return;
  }

  // One folder per album, named after the album's title when the run starts.
  std::map<std::string, std::string> titles;
  std::vector<ExportItem> exportItems;
  exportItems.reserve(items.size());
  for (const AlbumMediaItem& item : items) {
    // The title is looked up once per album: 500 items in 3 albums make 3 calls. The at() below
    // throws for an unknown id, so it relies on ExportItem::of carrying albumId over.
    if (!titles.contains(item.albumId)) titles.emplace(item.albumId, services_.albumTitleOf(item));
    exportItems.push_back(ExportItem::of(item));
  }
  ExportLibraryOptions options;
  options.albumFolderOf = [titles](const ExportItem& item) { return titles.at(item.albumId); };
  options.albumKeyOf = [](const ExportItem& item) { return item.albumId; };

  // The flag may still be true from an earlier stopped run, so it is cleared before the copy first
  // asks for it.
  running_ = true;
  *cancelled_ = false;
  message_.reset();
  changed();

  // A second owner of the flag, so the copy can go on asking after this state is gone.
  auto cancelled = cancelled_;
  auto onProgress = [this, alive](const LibraryExportProgress& progress) {
    if (!alive) return;
    progress_ = progress;
    changed();
  };
  // Stays empty only when the copy throws, which becomes the failed message. A copy that returns
  // gives its counts as a summary.
  std::optional<LibraryExportProgress> outcome;
  try {
    outcome = co_await services_.exportFiles(
        std::move(exportItems), *folder, [cancelled] { return *cancelled; }, onProgress, std::move(options));
  } catch (const std::exception& error) {
    log::debug(std::string("Library export failed: ") + error.what());
  }
  // Comes before the life test, so the folder is given up whether or not the dialog is still
  // there.
  release();
  if (!alive) co_return;
  running_ = false;
  if (outcome) {
    message_ = ExportLibraryMessage{.kind = ExportLibraryMessage::Kind::summary, .progress = *outcome};
  } else {
    message_ = ExportLibraryMessage{.kind = ExportLibraryMessage::Kind::failed};
  }
  changed();
}

}  // namespace lumarex::ui
