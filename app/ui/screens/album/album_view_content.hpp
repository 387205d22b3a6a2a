#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <optional>

#include "core/change_notifier.hpp"
#include "core/generation.hpp"
#include "core/task_scope.hpp"
#include "models/album.hpp"
#include "providers/album_listing_model.hpp"
#include "screen_logic/layout/tile_layout.hpp"
#include "ui/features/tile_grid/album_media_browser.hpp"
#include "ui/features/tile_grid/fanout_animation.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex {
class SettingsProvider;
}

namespace lumarex::ui {

struct AlbumViewContentServices {
  AlbumListingLibrary& library;
  SettingsProvider& settings;
  // The albums state holder the view follows; none in a test that has
  // only the listing library.
  ChangeNotifier* albums = nullptr;
  AlbumMediaBrowserServices browser;
  LocaleScope& scope;
  // The scan of a large folder runs far ahead of the frames: taking the
  // newest of its lists at each frame shows a subsequence of the same
  // states and ends in the same listing, ten times sooner.
  AlbumListingModel::EventPace pace = AlbumListingModel::EventPace::newestPerFrame;
};

struct AlbumViewContentInputs {
  Album album;
  // Where the album's card was; the tiles fly out of it.
  std::optional<TileRect> sourceRect;
  double horizontalPadding = 24;
  // The header's expanded height and the window's own top inset.
  double topInset = 0;
};

// What a tile does: open the viewer (with the tile's bounds in window
// coordinates), show the item's action sheet, or toggle the item's place
// in the selection.
struct AlbumViewTileActions {
  std::function<void(const AlbumMediaItem&, TileRect)> onOpen;
  std::function<void(const AlbumMediaItem&)> onContextMenu;
  std::function<void(const AlbumMediaItem&)> onToggleSelection;
};

// Before the first items arrive: a grid of empty cells the size of the
// album's recorded item count, so the layout does not jump when they come.
class AlbumMediaPlaceholderGrid : public Gtk::DrawingArea {
 public:
  AlbumMediaPlaceholderGrid();
  void update(std::int64_t itemCount, const GalleryPreferences& preferences, double topInset);
  int columnsForWidth(double width) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::int64_t itemCount_ = 0;
  GalleryPreferences preferences_;
  double topInset_ = 0;
};

// The body of one album's view: the error state, the placeholder grid, the
// spinner or the media browser, over the album's listing. Notifications of
// the listing, the settings and the albums fold into one sync per frame;
// the browser is updated in place, never rebuilt per notification.
class AlbumViewContent : public Gtk::Box {
 public:
  AlbumViewContent(AlbumViewContentServices services, AlbumViewContentInputs inputs);
  ~AlbumViewContent() override;

  void setInputs(AlbumViewContentInputs inputs);
  void setTileActions(AlbumViewTileActions actions);

  AlbumListingModel& model() { return *model_; }
  AlbumViewBody shownBody() const { return shown_; }
  AlbumMediaBrowser* browser() { return browser_.get(); }
  AlbumMediaPlaceholderGrid* placeholder() { return placeholder_.get(); }
  // The tiles' fan-out, as the browser listens to it.
  const FanoutAnimation& fanout() const { return fanout_; }
  // Syncs now instead of at the next frame (the first frame of a test).
  void syncNow();
  // Syncs run since the view was made.
  int syncCount() const { return syncs_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_unmap() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void scheduleSync();
  void sync();
  void show(AlbumViewBody body);
  void clearBody();
  Gtk::Widget& buildError();
  AlbumMediaBrowserInputs browserInputs();
  double layoutWidth() const;

  AlbumViewContentServices services_;
  AlbumViewContentInputs inputs_;
  AlbumViewTileActions tileActions_;
  AnimationController fanoutController_;
  ControllerFanout fanout_;
  std::unique_ptr<AlbumListingModel> model_;
  AlbumViewBody shown_ = AlbumViewBody::spinner;
  bool bodyBuilt_ = false;
  std::unique_ptr<Gtk::Box> error_;
  std::unique_ptr<AlbumMediaPlaceholderGrid> placeholder_;
  std::unique_ptr<Gtk::Box> spinnerBox_;
  std::unique_ptr<Gtk::Spinner> spinner_;
  std::unique_ptr<AlbumMediaBrowser> browser_;
  bool syncPending_ = false;
  guint tick_ = 0;
  sigc::connection idle_;
  int syncs_ = 0;
  int width_ = 0;
  sigc::connection modelChanged_;
  sigc::connection settingsChanged_;
  sigc::connection albumsChanged_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
