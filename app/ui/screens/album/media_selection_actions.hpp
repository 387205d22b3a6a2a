#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "l10n/app_localizations.hpp"
#include "models/album.hpp"
#include "models/album_media_item.hpp"
#include "providers/albums/albums_provider.hpp"
#include "ui/features/media_actions/media_item_actions.hpp"

namespace lumarex {
class AlbumListingModel;
}

namespace lumarex::ui {

// The library operations behind the bulk actions; the app's albums state in
// the app, a stand-in in tests.
class MediaSelectionLibrary {
 public:
  using Items = std::vector<AlbumMediaItem>;
  using Progress = AlbumsProvider::Progress;

  virtual ~MediaSelectionLibrary() = default;
  virtual bool isReadOnlyAlbum(const std::string& albumId) const = 0;
  virtual std::vector<Album> albums() const = 0;
  virtual std::optional<Album> albumById(const std::string& albumId) const = 0;
  virtual Task<MediaBulkOutcome> deleteMediaItems(Items items, Progress onProgress) = 0;
  virtual Task<MediaBulkOutcome> moveMediaItemsToAlbum(Items items, Progress onProgress, std::string targetId) = 0;
  virtual Task<MediaBulkOutcome> copyMediaItemsToAlbum(Items items, Progress onProgress, std::string targetId) = 0;
  virtual Task<std::map<std::string, std::vector<std::string>>> loadStoredTags(std::vector<std::string> itemIds) = 0;
  virtual Task<std::vector<std::string>> getAllDefinedTags() = 0;
  virtual Task<Items> updateMediaItemsTags(Items items, std::vector<std::string> add,
                                           std::vector<std::string> remove) = 0;
};

class AlbumsProviderSelectionLibrary final : public MediaSelectionLibrary {
 public:
  explicit AlbumsProviderSelectionLibrary(AlbumsProvider& albums) : albums_(albums) {}
  bool isReadOnlyAlbum(const std::string& albumId) const override { return albums_.isReadOnlyAlbum(albumId); }
  std::vector<Album> albums() const override { return albums_.albums(); }
  std::optional<Album> albumById(const std::string& albumId) const override { return albums_.albumById(albumId); }
  Task<MediaBulkOutcome> deleteMediaItems(Items items, Progress onProgress) override;
  Task<MediaBulkOutcome> moveMediaItemsToAlbum(Items items, Progress onProgress, std::string targetId) override;
  Task<MediaBulkOutcome> copyMediaItemsToAlbum(Items items, Progress onProgress, std::string targetId) override;
  Task<std::map<std::string, std::vector<std::string>>> loadStoredTags(std::vector<std::string> itemIds) override;
  Task<std::vector<std::string>> getAllDefinedTags() override;
  Task<Items> updateMediaItemsTags(Items items, std::vector<std::string> add, std::vector<std::string> remove) override;

 private:
  AlbumsProvider& albums_;
};

// The questions and the progress dialog the bulk actions show; the album
// view hands in the real dialogs, tests answer them directly.
struct MediaSelectionPrompts {
  using BulkOperation = std::function<Task<MediaBulkOutcome>(MediaSelectionLibrary::Progress)>;

  // Yes to deleting `count` items.
  std::function<Task<bool>(std::size_t count)> confirmDelete;
  // The chosen album's id; none when cancelled.
  std::function<Task<std::optional<std::string>>(std::vector<Album> albums, std::string currentAlbumId, bool move)>
      chooseTarget;
  // The tags to keep; none when cancelled.
  std::function<Task<std::optional<std::vector<std::string>>>(std::vector<std::string> current,
                                                              std::vector<std::string> suggestions)>
      editTags;
  // The export flow: plans, asks for a folder, shows progress and reports.
  std::function<Task<void>(std::vector<AlbumMediaItem> items)> exportItems;
  // Runs `operation` behind a progress dialog that nothing but its end
  // closes, starting at 0 of `total`; an error of the operation closes the
  // dialog and passes on.
  std::function<Task<MediaBulkOutcome>(std::string title, std::size_t total, BulkOperation operation)> runWithProgress;
};

// One bulk action on the selected items of an album: made for the action
// and dropped after it. Every step after a dialog or an operation asks
// `shown` first; once the view is gone nothing more is changed or said.
class MediaSelectionActions {
 public:
  using Items = std::vector<AlbumMediaItem>;

  struct Inputs {
    MediaSelectionLibrary& library;
    MediaSelectionPrompts prompts;
    const AppLocalizations& texts;
    std::function<bool()> shown;
    // In display order.
    Items items;
    std::function<void(const Items&)> onItemsChanged;
    std::function<void(const Items&)> onItemsRemoved;
    std::function<void(std::string)> showMessage;
  };

  explicit MediaSelectionActions(Inputs inputs);

  Task<void> exportItems();
  Task<void> manageTags();
  Task<void> deleteItems();
  Task<void> transfer(MediaTransferAction action);

  // The first item's stored tags, in their order, that every item carries.
  std::vector<std::string> commonTags(const std::map<std::string, std::vector<std::string>>& stored) const;
  // True (and the view-only message shown) when every item lies in a
  // read-only album.
  bool refuseReadOnly();
  // One message for the outcome: the failure text when nothing succeeded,
  // the success text alone when nothing failed, else both.
  void report(const MediaBulkOutcome& outcome, const std::string& failureText, const std::string& successText,
              std::optional<std::string> partialFailureMessage = std::nullopt);

 private:
  bool shown() const { return !inputs_.shown || inputs_.shown(); }

  Inputs inputs_;
};

// Runs a delete or a move/copy of the album view's selection and ends
// selection mode when nothing is left selected. An operation that throws
// may have changed files already: the user is told that the storage action
// failed, the listing loads again so that it matches the disk, and the
// selection keeps only the items still listed once that load ends. Nothing
// once the view (`view`) is gone.
Task<void> runSelectionChange(LifeToken view, AlbumListingModel& model, std::function<Task<void>()> action,
                              std::function<void(std::string)> showMessage, const AppLocalizations& texts);

}  // namespace lumarex::ui
