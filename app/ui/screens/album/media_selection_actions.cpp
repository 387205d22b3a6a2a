/*
 * Runs the bulk actions on the selected items: export, tag editing, delete, and copy or move. They
 * are coroutines that ask the user through the prompts; all but export then hand the work to the
 * library and report the result as a message, with a callback where listed items change or leave.
 * The view can close during a wait, so shown() is tested before the inputs are used again.
 * runSelectionChange() wraps such an action and turns an exception into one message. The class at
 * the top passes library calls on to the albums state.
 */
#include "ui/screens/album/media_selection_actions.hpp"

#include <algorithm>
#include <set>

#include "core/log.hpp"
#include "providers/album_listing_model.hpp"

namespace lumarex::ui {

// --- The albums state as the bulk actions' library. ---

Task<MediaBulkOutcome> AlbumsProviderSelectionLibrary::deleteMediaItems(Items items, Progress onProgress) {
  // The parameters are taken by value so that they live in this coroutine's frame while it is
  // suspended; moving them on avoids another copy.
  co_return co_await albums_.deleteMediaItems(std::move(items), std::move(onProgress));
}

Task<MediaBulkOutcome> AlbumsProviderSelectionLibrary::moveMediaItemsToAlbum(Items items, Progress onProgress,
                                                                             std::string targetId) {
  co_return co_await albums_.moveMediaItemsToAlbum(std::move(items), std::move(onProgress), std::move(targetId));
}

Task<MediaBulkOutcome> AlbumsProviderSelectionLibrary::copyMediaItemsToAlbum(Items items, Progress onProgress,
                                                                             std::string targetId) {
  co_return co_await albums_.copyMediaItemsToAlbum(std::move(items), std::move(onProgress), std::move(targetId));
}

Task<std::map<std::string, std::vector<std::string>>> AlbumsProviderSelectionLibrary::loadStoredTags(
    std::vector<std::string> itemIds) {
  co_return co_await albums_.loadStoredTags(std::move(itemIds));
}

Task<std::vector<std::string>> AlbumsProviderSelectionLibrary::getAllDefinedTags() {
  co_return co_await albums_.getAllDefinedTags();
}

Task<MediaSelectionLibrary::Items> AlbumsProviderSelectionLibrary::updateMediaItemsTags(
    Items items, std::vector<std::string> add, std::vector<std::string> remove) {
  co_return co_await albums_.updateMediaItemsTags(std::move(items), std::move(add), std::move(remove));
}

// --- The actions. ---

MediaSelectionActions::MediaSelectionActions(Inputs inputs) : inputs_(std::move(inputs)) {}

// Finds the tags that all selected items carry, in the order of the first item's list. Stored
// lists [a, b, a] and [b, a] give [a, b].
std::vector<std::string> MediaSelectionActions::commonTags(
    const std::map<std::string, std::vector<std::string>>& stored) const {
  if (inputs_.items.empty()) return {};
  auto tagsOf = [&](const AlbumMediaItem& item) -> const std::vector<std::string>* {
    auto found = stored.find(item.id);
    return found == stored.end() ? nullptr : &found->second;
  };
  const std::vector<std::string>* first = tagsOf(inputs_.items.front());
  // An item without a stored entry counts as having no tags, so nothing can be common.
  if (first == nullptr) return {};
  std::vector<std::string> common;
  for (const auto& tag : *first) {
    const bool everywhere = std::all_of(inputs_.items.begin(), inputs_.items.end(), [&](const AlbumMediaItem& item) {
      const auto* tags = tagsOf(item);
      return tags != nullptr && std::find(tags->begin(), tags->end(), tag) != tags->end();
    });
    // The second test drops repeats within the first item's own list.
    if (everywhere && std::find(common.begin(), common.end(), tag) == common.end()) common.push_back(tag);
  }
  return common;
}

// Refuses only when all items sit in read-only albums; a mixed selection goes on to the library.
// all_of is true for an empty list, so callers test for that first, or an empty selection would
// bring up the message.
bool MediaSelectionActions::refuseReadOnly() {
  const bool allReadOnly = std::all_of(inputs_.items.begin(), inputs_.items.end(), [&](const AlbumMediaItem& item) {
    return inputs_.library.isReadOnlyAlbum(item.albumId);
  });
  if (!allReadOnly) return false;
  inputs_.showMessage(inputs_.texts.sharedAlbumReadOnlyMessage());
  return true;
}

// Shows a single message. With 3 items done and 2 failed it is the success text, a space and the
// partial text; with none done it is the failure text alone, even if no failure is listed.
void MediaSelectionActions::report(const MediaBulkOutcome& outcome, const std::string& failureText,
                                   const std::string& successText, std::optional<std::string> partialFailureMessage) {
  if (outcome.succeeded.empty()) {
    inputs_.showMessage(failureText);
    return;
  }
  if (!outcome.failed.empty()) {
    const std::string partial =
        partialFailureMessage
            ? *partialFailureMessage
            : inputs_.texts.selectedMediaPartialFailureMessage(static_cast<std::int64_t>(outcome.failed.size()));
    inputs_.showMessage(successText + " " + partial);
    return;
  }
  inputs_.showMessage(successText);
}

Task<void> MediaSelectionActions::exportItems() {
  // The export prompt is optional, and an unset one makes this do nothing.
  if (inputs_.items.empty() || !inputs_.prompts.exportItems) co_return;
  co_await inputs_.prompts.exportItems(inputs_.items);
}

Task<void> MediaSelectionActions::manageTags() {
  if (inputs_.items.empty()) co_return;
  std::vector<std::string> ids;
  ids.reserve(inputs_.items.size());
  for (const auto& item : inputs_.items) ids.push_back(item.id);
  const auto stored = co_await inputs_.library.loadStoredTags(std::move(ids));
  // The library may be the view's own, gone with a closed view.
  if (!shown()) co_return;
  // Editing starts from the shared tags, so a tag held by only some items is not offered as set:
  // it can be added to the rest here, but not removed.
  const std::vector<std::string> common = commonTags(stored);
  std::vector<std::string> defined = co_await inputs_.library.getAllDefinedTags();
  if (!shown()) co_return;
  auto chosen = co_await inputs_.prompts.editTags(common, std::move(defined));
  // No value ends the action, whereas an empty list is a valid choice that removes all the common
  // tags.
  if (!chosen || !shown()) co_return;
  auto contains = [](const std::vector<std::string>& list, const std::string& tag) {
    return std::find(list.begin(), list.end(), tag) != list.end();
  };
  // Only the difference goes to the library. Common tags [a, b] and a choice of [b, c, c] give
  // added [c] and removed [a].
  std::vector<std::string> added, removed;
  for (const auto& tag : *chosen)
    if (!contains(common, tag) && !contains(added, tag)) added.push_back(tag);
  for (const auto& tag : common)
    if (!contains(*chosen, tag)) removed.push_back(tag);
  if (added.empty() && removed.empty()) co_return;
  Items updated = co_await inputs_.library.updateMediaItemsTags(inputs_.items, std::move(added), std::move(removed));
  if (!shown()) co_return;
  inputs_.onItemsChanged(updated);
  // The count is that of the items the library returned, which may differ from the number
  // selected.
  inputs_.showMessage(inputs_.texts.selectedMediaTaggedMessage(static_cast<std::int64_t>(updated.size())));
}

Task<void> MediaSelectionActions::deleteItems() {
  // The read-only test comes before the question, so nobody confirms a deletion that is then
  // refused.
  if (inputs_.items.empty() || refuseReadOnly()) co_return;
  const bool yes = co_await inputs_.prompts.confirmDelete(inputs_.items.size());
  if (!yes || !shown()) co_return;
  // The work function below holds the library reference and its own copy of the items, not `this`,
  // so it does not read inputs_ while the work runs.
  MediaSelectionLibrary& library = inputs_.library;
  Items items = inputs_.items;
  const MediaBulkOutcome outcome =
      co_await inputs_.prompts.runWithProgress(inputs_.texts.bulkDeleteProgressTitle(), items.size(),
                                               [&library, items](MediaSelectionLibrary::Progress progress) {
                                                 return library.deleteMediaItems(items, std::move(progress));
                                               });
  if (!shown()) co_return;
  // Only the succeeded items are reported as removed; the failed ones stay listed.
  inputs_.onItemsRemoved(outcome.succeeded);
  const AppLocalizations& texts = inputs_.texts;
  report(outcome, texts.mediaDeleteFailedMessage(),
         texts.selectedMediaDeletedMessage(static_cast<std::int64_t>(outcome.succeeded.size())),
         texts.mediaTrashPartialFailureMessage(static_cast<std::int64_t>(outcome.failed.size())));
}

Task<void> MediaSelectionActions::transfer(MediaTransferAction action) {
  const bool move = action == MediaTransferAction::move;
  // Copying out of a read-only album is allowed, so only a move is refused.
  if (inputs_.items.empty() || (move && refuseReadOnly())) co_return;
  // The first item's album is passed as the source, even if the selection spans several albums.
  auto target = co_await inputs_.prompts.chooseTarget(inputs_.library.albums(), inputs_.items.front().albumId, move);
  if (!target || !shown()) co_return;
  const auto targetAlbum = inputs_.library.albumById(*target);
  // The name is settled before the work starts; an album that is not found appears in the message
  // by its id.
  const std::string targetName = targetAlbum ? targetAlbum->title : *target;
  MediaSelectionLibrary& library = inputs_.library;
  Items items = inputs_.items;
  const AppLocalizations& texts = inputs_.texts;
  const MediaBulkOutcome outcome = co_await inputs_.prompts.runWithProgress(
      move ? texts.bulkMoveProgressTitle() : texts.bulkCopyProgressTitle(), items.size(),
      [&library, items, move, id = *target](MediaSelectionLibrary::Progress progress) {
        return move ? library.moveMediaItemsToAlbum(items, std::move(progress), id)
                    : library.copyMediaItemsToAlbum(items, std::move(progress), id);
      });
  if (!shown()) co_return;
  // A copy leaves the source items where they are, so there is nothing to take off the listing.
  if (move) inputs_.onItemsRemoved(outcome.succeeded);
  const auto count = static_cast<std::int64_t>(outcome.succeeded.size());
  report(
      outcome, texts.mediaTransferFailedMessage(),
      move ? texts.selectedMediaMovedMessage(count, targetName) : texts.selectedMediaCopiedMessage(count, targetName));
}

// `action` is taken by value so that its captures stay alive in this frame while the task it
// returned is suspended.
Task<void> runSelectionChange(LifeToken view, AlbumListingModel& model, std::function<Task<void>()> action,
                              std::function<void(std::string)> showMessage, const AppLocalizations& texts) {
  bool failed = false;
  try {
    co_await action();
  } catch (const std::exception& e) {
    log::warning(std::string("Bulk media action failed: ") + e.what());
    failed = true;
  } catch (...) {
    log::warning("Bulk media action failed");
    failed = true;
  }
  // The handlers above only log and set a flag, because the model, the texts and the message
  // callback may be used only once the view is known to be there.
  if (!view) co_return;
  if (failed) {
    showMessage(texts.storageOperationFailedMessage());
    // An exception can leave part of the work done, so the listing is reloaded first and the
    // selection is dealt with after that.
    model.loadMediaItems();
    model.keepListedSelection();
    co_return;
  }
  // Also reached after a cancelled prompt, since the actions then return normally.
  model.endSelectionIfEmpty();
}

}  // namespace lumarex::ui
