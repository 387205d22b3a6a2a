#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/features/media_actions/media_action_context.hpp"
#include "ui/features/sync_status/sync_status_indicator.hpp"
#include "ui/features/viewer/media_viewer_route_result.hpp"
#include "ui/screens/album/album_view_content.hpp"
#include "ui/screens/album/album_view_request.hpp"
#include "ui/screens/album/header/album_header_shell.hpp"
#include "ui/screens/album/header/album_selection_header.hpp"
#include "ui/screens/album/header/album_view_header.hpp"
#include "ui/screens/album/media_selection_actions.hpp"
#include "ui/widgets/pointer_back_listener.hpp"
#include "ui/widgets/pull_down_to_close.hpp"
#include "ui/widgets/scrolled_under.hpp"

namespace lumarex {
class AlbumsProvider;
class SharingOpeners;
class SignedInFacts;
}  // namespace lumarex

namespace lumarex::ui {

// What the album view asks of the viewer: the sorted listing, where to
// start, and the tile it grows out of.
struct AlbumViewerRequest {
  std::string title;
  std::size_t startIndex = 0;
  std::vector<AlbumMediaItem> items;
  bool autoStartSlideshow = false;
  std::optional<TileRect> sourceRect;
};

// Push the viewer or the photo book and answer its result once it closed;
// none when it closed without one.
using AlbumViewerOpener = std::function<Task<std::optional<MediaViewerRouteResult>>(AlbumViewerRequest)>;
using AlbumPhotoBookOpener =
    std::function<Task<std::optional<MediaViewerRouteResult>>(std::string title, std::vector<AlbumMediaItem> items)>;

struct AlbumViewServices {
  AlbumViewContentServices content;
  AlbumsProvider& albums;
  NavigatorKey key;
  // The library of the bulk actions; the albums state when none.
  MediaSelectionLibrary* selectionLibrary = nullptr;
  // None where the app cannot show them: nothing opens.
  AlbumViewerOpener openViewer;
  AlbumPhotoBookOpener openPhotoBook;
  // The bulk actions' dialogs; the app's own when none.
  std::optional<MediaSelectionPrompts> prompts;
  // The context of item actions and exports (alive while `host` is); none
  // where the app has no export service: no action sheet and no export.
  std::function<std::optional<MediaActionContext>(LifeToken host)> actionContext;
  // Signed-in facts for sharing; signed out when none.
  SignedInFacts* signedIn = nullptr;
  // The sharing dialogs; not offered where sharing is not available.
  SharingOpeners& sharing;
  // The sync engine's state for the header's indicator; not offered without
  // one.
  SyncStatusSource& sync;
};

// One album's whole page: the body of AlbumViewContent under the album's
// header (or the selection header), with the viewer and photo book hand-off,
// selection mode and its bulk actions. A back request (Escape, the mouse's
// back button) leaves selection mode first, then closes the album through
// the request's `onClose`.
class AlbumView : public Gtk::EventBox {
 public:
  AlbumView(AlbumViewServices services, AlbumViewRequest request);
  ~AlbumView() override;

  AlbumViewContent& content() { return content_; }
  AlbumListingModel& model() { return content_.model(); }
  // The header on show; none while the other one is.
  AlbumViewHeader* header() { return headerBuilt_ && !shownSelection_ ? header_.get() : nullptr; }
  AlbumSelectionHeader* selectionHeader() { return headerBuilt_ && shownSelection_ ? selectionHeader_.get() : nullptr; }
  PullDownToClose& pullDown() { return pull_; }

  // --- Closing. ---
  void handleBack();
  // Selection first, then close; always taken.
  bool handleBackRequest();

  // --- Viewer and photo book. ---
  void openMediaViewer(const AlbumMediaItem& item, TileRect rect);
  Task<void> pushMediaViewer(bool autoStartSlideshow, std::optional<std::string> initialItemId,
                             std::optional<TileRect> sourceRect);
  Task<void> openPhotoBookView();
  void startAlbumSlideshow();

  // --- Selection. ---
  std::vector<AlbumMediaItem> selectedItems() const;
  std::shared_ptr<MediaSelectionActions> selectionActions();
  Task<void> exportSelection();
  Task<void> tagSelection();
  Task<void> deleteSelection();
  Task<void> transferSelection(MediaTransferAction action);

  // --- Album actions. ---
  Task<void> showItemContextMenu(AlbumMediaItem item);
  Task<void> renameAlbum();
  Task<void> deleteAlbum();
  Task<void> showAlbumDetails();
  Task<void> shareAlbum();
  void showMessage(std::string text);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void follow();
  // The header follows the model once per frame, however often it changed.
  void scheduleHeader();
  void rebuildHeader();
  AlbumViewHeaderInputs headerInputs();
  AlbumSelectionHeaderInputs selectionHeaderInputs();
  void onSort(AlbumSortMenuSelection selection);
  void onOption(AlbumHeaderOptionAction action);
  MediaSelectionPrompts prompts();
  bool isTopRoute();
  const AppLocalizations& texts() const;
  AlbumViewContentInputs contentInputs() const;

  AlbumViewServices services_;
  AlbumViewRequest request_;
  std::unique_ptr<AlbumsProviderSelectionLibrary> ownLibrary_;
  AlbumViewContent content_;
  PullDownToClose pull_;
  ScrolledUnderListener listener_;
  Gtk::Overlay overlay_;
  ScrolledUnderScope scope_;
  PointerBackListener backListener_;
  Gtk::Box headerSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  // Both headers once built, only one of them shown.
  Gtk::Box headers_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<AlbumViewHeader> header_;
  std::unique_ptr<SyncStatusIndicator> syncIndicator_;
  std::unique_ptr<AlbumSelectionHeader> selectionHeader_;
  std::unique_ptr<AlbumHeaderShell> shell_;
  bool shownSelection_ = false;
  bool headerBuilt_ = false;
  guint headerTick_ = 0;
  sigc::connection modelChanged_;
  sigc::connection settingsChanged_;
  sigc::connection windowKeys_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
