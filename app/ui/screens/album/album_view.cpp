/*
 * Joins an album's content, its header and the actions on its items into one view. Changes of the
 * listing model or the settings lead to follow(), which refreshes the header at most once per
 * frame. User input comes back through callbacks that check a life token before they touch the
 * view. Work that may stop with the view runs in its task scope, while work that must reach its
 * end is spawned on its own and uses the view only through the token. Results of viewers and
 * dialogs are folded back into the model, which signals again.
 */
#include "ui/screens/album/album_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "core/async.hpp"
#include "core/trim_white_space.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/neighbours/sharing_openers.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_storage_errors.hpp"
#include "ui/features/album_dialogs/album_delete_dialog.hpp"
#include "ui/features/album_dialogs/album_details_dialog.hpp"
#include "ui/features/album_dialogs/album_rename_dialog.hpp"
#include "ui/features/media_actions/media_action_dialogs.hpp"
#include "ui/features/media_actions/media_export_flow.hpp"
#include "ui/features/media_actions/media_item_actions_dialog.hpp"
#include "ui/features/media_actions/media_tag_editor_dialog.hpp"
#include "ui/features/media_actions/media_transfer_target_dialog.hpp"
#include "ui/features/media_overlay/media_overlay_menu_host.hpp"
#include "ui/features/storage/sharing_guard.hpp"
#include "ui/features/viewer/media_viewer_chrome_warm_up.hpp"
#include "ui/screens/album/album_info_dialog.hpp"
#include "ui/screens/album/album_route_changes.hpp"
#include "ui/screens/album/bulk_progress_dialog.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui {

namespace {

Task<bool> confirmDeleteDialog(NavigatorKey key, std::size_t count) {
  const auto n = static_cast<std::int64_t>(count);
  auto answer = co_await askWithDialog(
      std::move(key), [](const AppLocalizations& t) { return t.deleteMediaAction(); },
      [n](const AppLocalizations& t) { return t.deleteSelectedMediaConfirmationPrompt(n); },
      [](const AppLocalizations& t) { return t.cancelButton(); },
      [](const AppLocalizations& t) { return t.deleteMediaConfirmAction(); }, BaseButtonTone::ghost,
      BaseButtonTone::danger, "album-delete-selection-dialog");
  // A dialog closed without an answer counts as no.
  co_return answer.value_or(false);
}

// Takes its arguments by value and keeps the flow in the coroutine's own frame, so both last until
// the export has ended, even when the caller is gone.
Task<void> exportWithFlow(MediaActionContext context, std::function<void(std::string)> showMessage,
                          std::vector<AlbumMediaItem> items) {
  MediaExportFlow flow(std::move(context), std::move(showMessage));
  co_await flow.exportItems(std::move(items));
}

}  // namespace

// Several members here are built from earlier ones: the content from the request, the pull from
// the content, the listener from the pull. C++ constructs members in the order of their
// declaration, not of this list, so the declarations must keep that order. An own selection
// library is made only when the services bring none.
AlbumView::AlbumView(AlbumViewServices services, AlbumViewRequest request)
    : services_(std::move(services)),
      request_(std::move(request)),
      ownLibrary_(services_.selectionLibrary ? nullptr
                                             : std::make_unique<AlbumsProviderSelectionLibrary>(services_.albums)),
      content_(services_.content,
               AlbumViewContentInputs{.album = request_.album,
                                      .sourceRect = request_.sourceRect,
                                      .horizontalPadding = request_.horizontalPadding,
                                      .topInset = HeaderMetrics::expandedHeight() + request_.topInset}),
      pull_([this] { handleBack(); }, content_),
      listener_(pull_),
      scope_(overlay_),
      backListener_([this] { handleBackRequest(); }, scope_) {
  set_name("album-view");
  set_can_focus(true);
  overlay_.add(listener_);
  headerSlot_.set_valign(Gtk::ALIGN_START);
  headerSlot_.set_name("album-header-slot");
  overlay_.add_overlay(headerSlot_);
  add(backListener_);
  // The destructor revokes this token. Callbacks that hold `this` test it first, because they can
  // be called after the view has gone.
  auto token = life_.token();
  content_.setTileActions({
      .onOpen =
          [this, token](const AlbumMediaItem& item, TileRect rect) {
            if (token) openMediaViewer(item, rect);
          },
      .onContextMenu =
          [this, token](const AlbumMediaItem& item) {
            if (!token) return;
            // Runs to its end on its own: the chosen action moves, deletes or changes
            // the item, which must not stop halfway.
            spawn(showItemContextMenu(item), "Album item sheet failed");
          },
      .onToggleSelection =
          [this, token](const AlbumMediaItem& item) {
            if (token) model().toggleItemSelection(item.id);
          },
  });
  modelChanged_ = model().signal_changed().connect([this] { follow(); });
  settingsChanged_ = services_.content.settings.signal_changed().connect([this] { follow(); });
  // No signal has come yet, so this first call builds the header.
  follow();
  show_all();
}

AlbumView::~AlbumView() {
  // Revoked first, so that a callback fired by the teardown below finds the view closed.
  life_.revoke();
  if (headerTick_ != 0) remove_tick_callback(headerTick_);
  modelChanged_.disconnect();
  settingsChanged_.disconnect();
  windowKeys_.disconnect();
  // The header widgets belong to this view's pointers, so they are taken out of their containers
  // before they are destroyed. The sync indicator sits in a slot of `header_` and therefore goes
  // before it.
  headerSlot_.foreach ([this](Gtk::Widget& child) { headerSlot_.remove(child); });
  headers_.foreach ([this](Gtk::Widget& child) { headers_.remove(child); });
  shell_.reset();
  syncIndicator_.reset();
  header_.reset();
  selectionHeader_.reset();
}

// The inputs for the album as `request_` holds it now. The top inset adds the expanded header's
// height, since the header lies over the content and would otherwise cover the first tiles.
AlbumViewContentInputs AlbumView::contentInputs() const {
  return {.album = request_.album,
          .sourceRect = request_.sourceRect,
          .horizontalPadding = request_.horizontalPadding,
          .topInset = HeaderMetrics::expandedHeight() + request_.topInset};
}

const AppLocalizations& AlbumView::texts() const {
  return catalogueOf(services_.content.scope);
}

void AlbumView::on_map() {
  Gtk::EventBox::on_map();
  // A viewer opens from here: its chrome's icons and fonts load while idle.
  warmMediaViewerChrome(services_.content.scope, life_.token());
  // Escape reaches the view only while the keyboard is inside it.
  auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = toplevel ? toplevel->get_focus() : nullptr;
  // Focus that is already inside the view stays where it is; only focus elsewhere, or none, is
  // taken.
  if (focus == nullptr || !focus->is_ancestor(*this)) grab_focus();
  // Escape that nothing with the keyboard took (the keyboard may be nowhere
  // after a menu closed) still reaches the view.
  windowKeys_.disconnect();
  if (toplevel != nullptr) {
    // Connected to run after the window's default handler, so a focused widget that handles Escape
    // keeps it. The handler returns false when another route is on top or the view is not
    // drawable, which leaves the key to others.
    windowKeys_ = toplevel->signal_key_press_event().connect(
        [this](GdkEventKey* event) {
          return event->keyval == GDK_KEY_Escape && get_is_drawable() && isTopRoute() && handleBackRequest();
        },
        true);
  }
}

// The window outlives the mapping of this view, so its key handler is cut here and connected
// afresh by the next on_map().
void AlbumView::on_unmap() {
  windowKeys_.disconnect();
  // A header change waiting for a frame that will not come is made now.
  if (headerTick_ != 0) {
    remove_tick_callback(headerTick_);
    headerTick_ = 0;
    rebuildHeader();
  }
  Gtk::EventBox::on_unmap();
}

// Tells whether Escape is meant for this view. An open menu counts as lying above it. Without a
// navigator, or when the view is in none of its routes, nothing can cover it and the answer is
// yes.
bool AlbumView::isTopRoute() {
  Navigator* navigator = services_.key.navigator();
  if (navigator == nullptr) return true;
  if (appRootAbove(*this) != nullptr && appRootAbove(*this)->menus().isOpen()) return false;
  Route* mine = navigator->routeOf(*this);
  return mine == nullptr || mine == navigator->top();
}

bool AlbumView::on_key_press_event(GdkEventKey* event) {
  // The base class goes first; Escape is used for going back only when it did not handle the key.
  if (Gtk::EventBox::on_key_press_event(event)) return true;
  if (event->keyval == GDK_KEY_Escape && isTopRoute()) return handleBackRequest();
  return false;
}

// --- Closing. ---

void AlbumView::handleBack() {
  if (request_.onClose) request_.onClose();
}

// The first request during a selection only ends the selection, and the next one closes the album.
// It returns true in both cases, so the key or gesture goes no further.
bool AlbumView::handleBackRequest() {
  if (model().selectionMode()) {
    model().cancelSelection();
    return true;
  }
  handleBack();
  return true;
}

// --- The header. ---

void AlbumView::follow() {
  // The pull closes the album through handleBack(), which does not look at the selection, so it is
  // switched off while items are being selected.
  pull_.setEnabled(!model().selectionMode());
  scheduleHeader();
}

void AlbumView::scheduleHeader() {
  // A waiting callback reads the state when it runs, so it covers this change as well: five
  // signals within a frame cost one rebuild.
  if (headerTick_ != 0) return;
  // The first header must exist before anything is shown, and an unmapped widget cannot count on a
  // next frame, so both cases build at once.
  if (!headerBuilt_ || !get_mapped()) {
    rebuildHeader();
    return;
  }
  headerTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    // Returning false removes the callback and makes its id invalid. The id is cleared before the
    // rebuild, so that a change signalled during it can schedule another.
    headerTick_ = 0;
    rebuildHeader();
    return false;
  });
}

// Collects a snapshot of what the header shows, together with callbacks that stay harmless once
// the token is revoked.
AlbumViewHeaderInputs AlbumView::headerInputs() {
  AlbumViewHeaderInputs in;
  AlbumListingModel& m = model();
  in.album = m.album();
  const AlbumListingCounts counts = m.counts();
  in.itemCount = counts.items;
  in.imageCount = counts.images;
  in.videoCount = counts.videos;
  const GalleryPreferences preferences = m.sortPreferences();
  in.sortField = preferences.albumSortField;
  in.sortDirection = preferences.albumSortDirection;
  in.sortScope = services_.content.settings.albumSortScopeForAlbum(m.album().id, m.deviceClass());
  in.hasItems = counts.items > 0;
  auto token = life_.token();
  // Left empty when the album has no image or no opener was supplied; an album of videos alone
  // gets no photo book callback.
  if (counts.images > 0 && services_.openPhotoBook) {
    in.openPhotoBook = [this, token] {
      if (token) tasks_.start(openPhotoBookView(), "Photo book not opened");
    };
  }
  in.onSort = [this, token](AlbumSortMenuSelection selection) {
    if (token) onSort(selection);
  };
  in.onOption = [this, token](AlbumHeaderOptionAction action) {
    if (token) onOption(action);
  };
  return in;
}

AlbumSelectionHeaderInputs AlbumView::selectionHeaderInputs() {
  AlbumSelectionHeaderInputs in;
  const Album& album = model().album();
  // Counts the selected items that are still listed, not the stored ids, so an id whose item has
  // left the listing adds nothing.
  in.selectedCount = selectedItems().size();
  // Only a shared album can be read-only here, and only when its media may not be edited.
  in.readOnly = album.shared && !album.canEditMedia;
  auto token = life_.token();
  in.onCancel = [this, token] {
    if (token) model().cancelSelection();
  };
  in.onExport = [this, token] {
    if (!token) return;
    // Runs to its end on its own: exporting writes files, which must not stop
    // halfway.
    spawn(exportSelection(), "Export of the selection failed");
  };
  in.onTags = [this, token] {
    // The albums state writes the tags to their end when the view goes.
    if (token) tasks_.start(tagSelection(), "Tags of the selection not changed");
  };
  in.onDelete = [this, token] {
    if (!token) return;
    // Runs to its end on its own: only its end closes the progress dialog it
    // shows, which nothing else can close.
    spawn(deleteSelection(), "Selection not deleted");
  };
  in.onTransfer = [this, token](MediaTransferAction action) {
    if (!token) return;
    // Runs to its end on its own: only its end closes the progress dialog it
    // shows, which nothing else can close.
    spawn(transferSelection(action), "Selection not moved or copied");
  };
  return in;
}

// Each header is built the first time it is needed and kept: entering or
// leaving selection mode only swaps which one shows, so the frame that ends
// a bulk action does not build a header as well.
void AlbumView::rebuildHeader() {
  // Runs in three steps: build the shell once, build or refresh the header of the current mode,
  // then swap the two if the mode changed. A hidden header is not refreshed, but it is updated in
  // the same call that shows it again.
  const bool selection = model().selectionMode();
  LocaleScope& scope = services_.content.scope;
  if (!headerBuilt_) {
    headers_.set_name("album-headers");
    shell_ = std::make_unique<AlbumHeaderShell>(headers_, request_.horizontalPadding, request_.topInset);
    headerSlot_.pack_start(*shell_, false, false);
    shell_->show_all();
  }
  if (selection && !selectionHeader_) {
    selectionHeader_ = std::make_unique<AlbumSelectionHeader>(scope, selectionHeaderInputs());
    // Keeps a show_all() on a parent, such as the one at the end of the constructor, from
    // revealing both headers at once.
    selectionHeader_->set_no_show_all(true);
    headers_.pack_start(*selectionHeader_, true, true);
  } else if (selection) {
    selectionHeader_->update(selectionHeaderInputs());
  }
  if (!selection && !header_) {
    header_ = std::make_unique<AlbumViewHeader>(scope, headerInputs());
    header_->set_no_show_all(true);
    syncIndicator_ = std::make_unique<SyncStatusIndicator>(
        scope,
        SyncStatusIndicatorServices{.key = services_.key, .sync = services_.sync, .signedIn = services_.signedIn},
        false, 0);
    header_->syncSlot().pack_start(*syncIndicator_, false, false);
    headers_.pack_start(*header_, true, true);
  } else if (!selection) {
    header_->update(headerInputs());
  }
  // In the same mode the right header is already visible and the update above was enough.
  if (headerBuilt_ && selection == shownSelection_) return;
  headerBuilt_ = true;
  shownSelection_ = selection;
  Gtk::Widget* shown = selection ? static_cast<Gtk::Widget*>(selectionHeader_.get()) : header_.get();
  // Null until the other mode has been entered for the first time.
  Gtk::Widget* hidden = selection ? static_cast<Gtk::Widget*>(header_.get()) : selectionHeader_.get();
  if (hidden != nullptr) hidden->hide();
  shown->show();
}

// The selection is a variant of scope, direction or field, so one pick in the menu stores one
// setting.
void AlbumView::onSort(AlbumSortMenuSelection selection) {
  AlbumListingModel& m = model();
  if (const auto* scope = std::get_if<AlbumSortMenuSelectionScope>(&selection)) {
    tasks_.start(m.setSortScope(scope->scope), "Sort scope not stored");
  } else if (const auto* direction = std::get_if<AlbumSortMenuSelectionDirection>(&selection)) {
    tasks_.start(m.setSortDirection(direction->direction), "Sort direction not stored");
  } else if (const auto* field = std::get_if<AlbumSortMenuSelectionField>(&selection)) {
    tasks_.start(m.setSortField(field->field), "Sort field not stored");
  }
}

void AlbumView::onOption(AlbumHeaderOptionAction action) {
  switch (action) {
    case AlbumHeaderOptionAction::selectItems:
      // An empty album does not enter selection mode, as there would be nothing to pick.
      if (model().counts().items > 0) model().beginSelection();
      break;
    case AlbumHeaderOptionAction::closeAlbum:
      handleBack();
      break;
    case AlbumHeaderOptionAction::renameAlbum:
      // The albums state renames to the end (and moves the folder) when the
      // view goes.
      tasks_.start(renameAlbum(), "Album not renamed");
      break;
    case AlbumHeaderOptionAction::deleteAlbum:
      // The albums state deletes to the end when the view goes.
      tasks_.start(deleteAlbum(), "Album not deleted");
      break;
    case AlbumHeaderOptionAction::slideshow:
      startAlbumSlideshow();
      break;
    case AlbumHeaderOptionAction::albumDetails:
      tasks_.start(showAlbumDetails(), "Album details not shown");
      break;
    case AlbumHeaderOptionAction::shareAlbum:
      // Runs to its end on its own: the sharing flow may change the album's share
      // on the service, which must not stop halfway.
      spawn(shareAlbum(), "Album not shared");
      break;
  }
}

// --- Viewer and photo book. ---

void AlbumView::openMediaViewer(const AlbumMediaItem& item, TileRect rect) {
  tasks_.start(pushMediaViewer(false, item.id, rect), "Viewer not opened");
}

void AlbumView::startAlbumSlideshow() {
  tasks_.start(pushMediaViewer(true, std::nullopt, std::nullopt), "Slideshow not started");
}

// Opens the viewer for a tapped tile or for a slideshow, which passes no id and so starts at index
// 0. It uses the view after the await without a token check, so it has to be started through
// `tasks_`.
Task<void> AlbumView::pushMediaViewer(bool autoStartSlideshow, std::optional<std::string> initialItemId,
                                      std::optional<TileRect> sourceRect) {
  if (!services_.openViewer) co_return;
  const auto& listing = model().listing();
  if (!listing || listing->empty()) co_return;
  // Kept as a copy until the viewer returns. The listing may change in the meantime, and the
  // result only makes sense against the items the viewer was given.
  std::vector<AlbumMediaItem> passed = model().sortedItems()->toVector();
  const auto start = viewerStartIndex(passed, initialItemId);
  // The tapped item is no longer listed, so there is nothing to open.
  if (!start) co_return;
  auto result = co_await services_.openViewer(AlbumViewerRequest{.title = model().album().title,
                                                                 .startIndex = *start,
                                                                 .items = passed,
                                                                 .autoStartSlideshow = autoStartSlideshow,
                                                                 .sourceRect = sourceRect});
  // Without a result there is nothing to compare and the listing stays as it is. Treating this as
  // an empty result would remove all the passed items.
  if (!result) co_return;
  applyRouteResult(model(), passed, result->items(), result->wroteNewFile());
}

Task<void> AlbumView::openPhotoBookView() {
  if (!services_.openPhotoBook) co_return;
  const auto& listing = model().listing();
  if (!listing || listing->empty()) co_return;
  // As with the viewer, this copy is the list the result is compared with.
  std::vector<AlbumMediaItem> passed = model().sortedItems()->toVector();
  auto result = co_await services_.openPhotoBook(model().album().title, passed);
  if (!result) co_return;
  applyRouteResult(model(), passed, result->items(), result->wroteNewFile());
}

// --- Selection. ---

std::vector<AlbumMediaItem> AlbumView::selectedItems() const {
  // Looks up the selection in listing order: with ids c, a and x selected and a, b, c listed, it
  // returns a, c. The cast is needed because the model is reached through a non-const accessor,
  // although nothing is changed here.
  auto& m = const_cast<AlbumView*>(this)->content_.model();
  std::vector<AlbumMediaItem> selected;
  const auto& ids = m.selectedIds();
  if (ids.empty()) return selected;
  const auto sorted = m.sortedItems();
  if (!sorted) return selected;
  for (const auto& item : *sorted)
    if (ids.contains(item.id)) selected.push_back(item);
  return selected;
}

MediaSelectionPrompts AlbumView::prompts() {
  // Prompts from the services replace the whole set; they are not mixed with the ones built below.
  if (services_.prompts) return *services_.prompts;
  NavigatorKey key = services_.key;
  LocaleScope& scope = services_.content.scope;
  MediaSelectionPrompts prompts;
  // This and the next two prompts capture the navigator key and not `this`, because a spawned bulk
  // action can still ask after the view has gone.
  prompts.confirmDelete = [key](std::size_t count) { return confirmDeleteDialog(key, count); };
  prompts.chooseTarget = [key](std::vector<Album> albums, std::string currentAlbumId, bool move) {
    return MediaTransferTargetDialog::show(key, std::move(albums), std::move(currentAlbumId), move);
  };
  prompts.editTags = [key](std::vector<std::string> current, std::vector<std::string> suggestions) {
    return MediaTagEditorDialog::show(key, std::move(current), std::move(suggestions));
  };
  if (services_.actionContext) {
    // Without an action context `exportItems` stays unset. The context is copied into the
    // callback, and only its messages go back through the view's token.
    if (auto context = services_.actionContext(life_.token())) {
      auto token = life_.token();
      prompts.exportItems = [context = *context, this, token](std::vector<AlbumMediaItem> items) {
        return exportWithFlow(
            context,
            [this, token](std::string text) {
              if (token) showMessage(std::move(text));
            },
            std::move(items));
      };
    }
  }
  // Holds the locale scope by reference, so that scope must outlive the bulk action.
  prompts.runWithProgress = [key, &scope](std::string title, std::size_t total,
                                          MediaSelectionPrompts::BulkOperation operation) {
    return runWithProgress(key, scope, std::move(title), total, std::move(operation));
  };
  return prompts;
}

// Binds a bulk action to the items selected at this moment, so selecting others later does not
// alter a running action. Its effects on the listing and its messages pass through the token and
// are dropped once the view is gone.
std::shared_ptr<MediaSelectionActions> AlbumView::selectionActions() {
  auto token = life_.token();
  MediaSelectionLibrary& library = services_.selectionLibrary ? *services_.selectionLibrary : *ownLibrary_;
  return std::make_shared<MediaSelectionActions>(MediaSelectionActions::Inputs{
      .library = library,
      .prompts = prompts(),
      .texts = texts(),
      .shown = [this, token] { return token && model().shown(); },
      .items = selectedItems(),
      .onItemsChanged =
          [this, token](const std::vector<AlbumMediaItem>& items) {
            if (token) model().replaceListedItems(items);
          },
      .onItemsRemoved =
          [this, token](const std::vector<AlbumMediaItem>& items) {
            if (token) model().removeListedItems(items);
          },
      .showMessage =
          [this, token](std::string text) {
            if (token) showMessage(std::move(text));
          },
  });
}

Task<void> AlbumView::exportSelection() {
  // The local pointer keeps the actions alive in the coroutine's frame until the export has ended.
  auto actions = selectionActions();
  co_await actions->exportItems();
}

Task<void> AlbumView::tagSelection() {
  auto actions = selectionActions();
  co_await actions->manageTags();
}

Task<void> AlbumView::deleteSelection() {
  auto actions = selectionActions();
  // Spawned work can outlive the view, so after the first suspension the view may be reached only
  // through this token. The operation holds its own share of the actions.
  auto token = life_.token();
  co_await runSelectionChange(
      token, model(), [actions] { return actions->deleteItems(); },
      [this, token](std::string text) {
        if (token) showMessage(std::move(text));
      },
      texts());
}

Task<void> AlbumView::transferSelection(MediaTransferAction action) {
  // The items are fixed before the target is chosen, so the transfer applies to what was selected
  // when the button was pressed.
  auto actions = selectionActions();
  auto token = life_.token();
  co_await runSelectionChange(
      token, model(), [actions, action] { return actions->transfer(action); },
      [this, token](std::string text) {
        if (token) showMessage(std::move(text));
      },
      texts());
}

// --- Item sheet and messages. ---

Task<void> AlbumView::showItemContextMenu(AlbumMediaItem item) {
  if (!services_.actionContext || model().selectionMode()) co_return;
  auto context = services_.actionContext(life_.token());
  if (!context) co_return;
  // Taken before the first await, while the view certainly exists.
  auto token = life_.token();
  auto actions = std::make_shared<MediaItemActions>(MediaItemActions{
      .context = *context,
      .item = item,
      .onItemChanged =
          [this, token](AlbumMediaItem changed) {
            if (token) model().replaceListedItems({std::move(changed)});
          },
      .onItemRemoved =
          [this, token](AlbumMediaItem removed, std::string message) {
            if (!token) return;
            model().removeListedItems({std::move(removed)});
            showMessage(std::move(message));
          },
      .showMessage =
          [this, token](std::string text) {
            if (token) showMessage(std::move(text));
          },
  });
  const bool readOnly = services_.albums.isReadOnlyAlbum(item.albumId);
  auto chosen = co_await MediaItemActionsDialog::show(services_.key, item, actions->isAlbumCover(), readOnly);
  // The view may have closed while the sheet was open; then the choice is dropped. Once run() has
  // started, the action goes on without the view and its callbacks check the token for themselves.
  if (!chosen || !token) co_return;
  co_await actions->run(*chosen);
}

void AlbumView::showMessage(std::string text) {
  // A new message takes the place of the one showing. Without a messenger the text is dropped.
  if (SnackBarHost* host = services_.key.messenger()) host->showInstead(SnackBar{.text = std::move(text)});
}

// --- Album actions. ---

Task<void> AlbumView::renameAlbum() {
  // A copy, because the model's album may change during the awaits below.
  const Album album = model().album();
  if (album.shared && !album.canEditMedia) {
    showMessage(texts().sharedAlbumReadOnlyMessage());
    co_return;
  }
  // Asked before the dialog opens, so nobody types a title that could not be applied.
  const bool keepsFolder = co_await services_.albums.keepsFolderInPlace(album);
  if (keepsFolder) {
    showMessage(texts().linkedFolderRenameUnavailableMessage());
    co_return;
  }
  const auto typed = co_await showAlbumRenameDialog(services_.key, album);
  if (!typed) co_return;
  // A title typed as "  Trip " becomes "Trip". One made only of white space ends the action
  // without a message, as cancelling does.
  const std::string title(trimWhiteSpace(*typed));
  if (title.empty()) co_return;
  std::string failure;
  try {
    Album renamed = co_await services_.albums.renameAlbum(album.id, title);
    // Another folder restarts the listing; the same one keeps it.
    request_.album = renamed;
    // contentInputs() reads `request_.album`, so the renamed album has to be stored first.
    content_.setInputs(contentInputs());
    showMessage(texts().albumRenamedMessage(renamed.title));
    co_return;
  } catch (const StorageUnsupportedError&) {
    failure = texts().storageActionUnavailableMessage();
  } catch (...) {
    // Other errors end in the general failure message, so a failed rename leaves the view as it
    // was, with the old album in the request.
    failure = texts().storageOperationFailedMessage();
  }
  showMessage(failure);
}

Task<void> AlbumView::deleteAlbum() {
  // The title is still needed for the message after the album has been deleted.
  const Album album = model().album();
  if (album.shared && !album.canManageShare) {
    showMessage(texts().sharedAlbumDeleteOwnerOnlyMessage());
    co_return;
  }
  // Any fate other than deletion counts as keeping the folder, and the dialog is told so before
  // the user decides.
  const bool keepsFolder = co_await services_.albums.folderFate(album) != AlbumFolderFate::deleted;
  const auto yes = co_await showAlbumDeleteDialog(services_.key, album, keepsFolder);
  // Covers a refusal and a dialog closed without an answer alike.
  if (yes != true) co_return;
  std::string failure;
  try {
    co_await services_.albums.deleteAlbum(album.id);
    // The message comes before handleBack(), because closing may take the view down and nothing
    // may use it afterwards.
    showMessage(texts().albumDeletedMessage(album.title));
    handleBack();
    co_return;
  } catch (const StorageUnsupportedError&) {
    failure = texts().storageActionUnavailableMessage();
  } catch (...) {
    failure = texts().storageOperationFailedMessage();
  }
  showMessage(failure);
}

Task<void> AlbumView::showAlbumDetails() {
  co_await showAlbumDetailsDialog(services_.key, model().album());
}

Task<void> AlbumView::shareAlbum() {
  // This coroutine is spawned, so what it needs after an await is held in locals: the scope by
  // reference, the album as a copy.
  LocaleScope& scope = services_.content.scope;
  const Album album = model().album();
  // Missing sign-in facts count as signed out.
  const bool signedIn = services_.signedIn != nullptr && services_.signedIn->signedIn();
  // Captures the scope and not the view, as the dialog's title may be read after the view has
  // gone.
  auto share = [&scope] { return catalogueOf(scope).shareAlbumAction(); };
  if (!signedIn) {
    co_await showInfoDialog(
        services_.key, scope, "changes-prevent-symbolic",
        [&scope] { return catalogueOf(scope).shareAlbumRequiresAccountMessage(); }, share);
    co_return;
  }
  // Checked after the sign-in, so a signed-out user is told about the account first and about
  // ownership only later.
  if (!album.canManageShare) {
    co_await showInfoDialog(
        services_.key, scope, "changes-prevent-symbolic",
        [&scope] { return catalogueOf(scope).sharedAlbumShareOwnerOnlyMessage(); }, share);
    co_return;
  }
  // The openers and the sync state belong to the app and outlive this view,
  // which may be gone once the guard's dialog closes.
  SharingOpeners& sharing = services_.sharing;
  if (!sharing.offered()) co_return;
  // May show a dialog of its own; a refusal there ends the flow before the share dialog opens.
  // After this await only `sharing` and the copied album are used.
  if (!co_await ensureStorageAllowsSharing(services_.key, services_.sync)) co_return;
  co_await sharing.showShareAlbumDialog(album.id);
}

}  // namespace lumarex::ui
