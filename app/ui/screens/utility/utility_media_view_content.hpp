#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/album_media_item.hpp"
#include "screen_logic/layout/tile_layout.hpp"
#include "screen_logic/utility/utility_media_list.hpp"
#include "ui/features/media_actions/media_action_context.hpp"
#include "ui/features/sync_status/sync_status_indicator.hpp"
#include "ui/features/tile_grid/album_media_browser.hpp"
#include "ui/features/viewer/media_viewer_route_result.hpp"
#include "ui/screens/utility/utility_header_shell.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/local_image_views.hpp"
#include "ui/widgets/scrolled_under.hpp"

namespace lumarex {
class AlbumsProvider;
class SettingsProvider;
}  // namespace lumarex

namespace lumarex::ui {

// Fetches the list a utility view shows from the albums state holder.
using UtilityMediaLoader = std::function<Task<std::vector<AlbumMediaItem>>(AlbumsProvider&)>;

// One configuration of the utility media view; a view is built for one and
// keeps it. A host gives each configuration a key of its own (one per tag
// or occasion) and builds a new view when the key changes, so that a new
// configuration starts with a fresh list and a fresh load.
struct UtilityMediaViewConfig {
  // The view's widget name.
  std::string key;
  // The header's title, also the viewer's.
  TextSource title;
  // False where the host wraps the view in a scope of its own.
  bool ownsScrolledUnderScope = true;
  // Shown in the header in place of the title and summary.
  std::shared_ptr<Gtk::Widget> headerContent;
  UtilityMediaLoader loader;
  TextSource emptyTitle;
  TextSource emptyDescription;
  std::function<void()> onClose;
  utility::ResultFilter resultFilter;
  // Takes the place of `resultFilter` where given.
  utility::SharedResultFilter sharedResultFilter;
  // With it the header leads with the sidebar toggle and ends with Back.
  std::function<void()> onToggleSidebar;
  bool sidebarOpen = false;
  double horizontalPadding = 24;
};

// What the view asks of the viewer: the shown list, where to start and the
// tile it grows out of.
struct UtilityViewerRequest {
  std::string title;
  std::size_t startIndex = 0;
  std::vector<AlbumMediaItem> items;
  std::optional<TileRect> sourceRect;
};
// Pushes the viewer and answers its result once it closed; none when it
// closed without one.
using UtilityViewerOpener = std::function<Task<std::optional<MediaViewerRouteResult>>(UtilityViewerRequest)>;

struct UtilityMediaViewServices {
  AlbumsProvider& albums;
  SettingsProvider& settings;
  LocalImageViewServices images;
  LocaleScope& scope;
  NavigatorKey key;
  // None: tiles open nothing.
  UtilityViewerOpener openViewer;
  // The context of item actions (alive while `host` is); none: no sheet.
  std::function<std::optional<MediaActionContext>(LifeToken host)> actionContext;
  // The header's sync indicator; none leaves it out.
  std::optional<SyncStatusIndicatorServices> sync;
  int currentYear = 2026;
};

// The media grid behind the utility views (favourites, all photos, all
// videos, one tag, one occasion): loads through its loader, shows the
// filtered list under a glass header with a summary, reloads once after the
// frame in which the library's revision moved (a sync run changed the
// library), and keeps its list in step with the item actions and the
// viewer. Local edits reach it only through those. The loads and the viewer
// run in its task scope: once it is gone, nothing they answer lands.
class UtilityMediaViewContent : public Gtk::EventBox {
 public:
  enum class Body { spinner, error, browser };

  UtilityMediaViewContent(UtilityMediaViewServices services, UtilityMediaViewConfig config);
  ~UtilityMediaViewContent() override;

  const UtilityMediaViewConfig& config() const { return config_; }
  const std::optional<std::vector<AlbumMediaItem>>& loadedItems() const { return loaded_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  std::int64_t seenLibraryRevision() const { return seenRevision_; }
  // None while nothing is loaded.
  std::optional<std::vector<AlbumMediaItem>> shownItems() const;
  std::optional<std::string> summary() const;
  Body shownBody() const { return body_; }
  AlbumMediaBrowser* browser() { return browser_.get(); }
  // Loads started since the view was made.
  int loadsStarted() const { return loads_; }
  // Moves whenever the loaded list is replaced (a load, an item action, the
  // viewer's answer).
  std::uint64_t listVersion() const { return listVersion_; }

  // Applies the result filter again to the same loaded list, for a filter
  // that depends on more than the list (the search text).
  void refilter();

  void retry();
  void openMediaViewer(const AlbumMediaItem& item, TileRect sourceRect);
  Task<void> showItemContextMenu(AlbumMediaItem item);
  void replaceListedItem(const AlbumMediaItem& item);
  void removeListedItem(const AlbumMediaItem& item);
  void showMessage(std::string text);

 protected:
  // The gallery preferences follow the width.
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Task<void> loadItems();
  Task<void> pushViewer(AlbumMediaItem item, TileRect sourceRect);
  void followLibrary();
  void setLoaded(std::vector<AlbumMediaItem> items);
  void rebuild();
  void showBody(Body body);
  void buildHeader();
  AlbumMediaBrowserInputs browserInputs();
  double topInset() const;

  UtilityMediaViewServices services_;
  UtilityMediaViewConfig config_;
  std::optional<std::vector<AlbumMediaItem>> loaded_;
  std::optional<std::string> loadError_;
  std::int64_t seenRevision_ = 0;
  Generation loadGeneration_;
  int loads_ = 0;
  bool reloadPending_ = false;
  Body body_ = Body::spinner;
  bool bodyBuilt_ = false;
  std::string browserLocale_;
  int width_ = 0;
  // The shown list handed to the browser, made anew only when the list
  // changes (the browser tells lists apart by identity).
  SharedMediaItems shown_;
  std::uint64_t listVersion_ = 0;
  std::uint64_t shownVersion_ = 0;
  sigc::connection resized_;

  Gtk::Overlay overlay_;
  std::unique_ptr<ScrolledUnderScope> scope_;
  Gtk::Box bodySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Widget> bodyWidget_;
  std::unique_ptr<AlbumMediaBrowser> browser_;
  std::unique_ptr<ScrolledUnderListener> listener_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label title_;
  Gtk::Label summary_;
  std::unique_ptr<FoldAway> summaryFold_;
  std::unique_ptr<SyncStatusIndicator> syncIndicator_;
  std::unique_ptr<UtilityHeaderShell> shell_;
  sigc::connection albumsChanged_;
  sigc::connection settingsChanged_;
  sigc::connection localeChanged_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
