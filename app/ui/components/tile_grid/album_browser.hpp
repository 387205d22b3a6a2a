#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/album.hpp"
#include "models/gallery_preferences.hpp"
#include "screen_logic/layout/tile_layout.hpp"
#include "ui/components/local_file_image.hpp"
#include "ui/components/tile_grid/album_card_painter.hpp"
#include "ui/components/tile_grid/tile_grid_view.hpp"

namespace lumarex::ui {

struct AlbumBrowserInputs {
  using Albums = std::shared_ptr<const std::vector<Album>>;

  Albums albums;
  GalleryPreferences preferences;
  // A fixed column count; none means automatic columns.
  std::optional<int> albumListColumns;
  std::string highlightedAlbumId;
  // The album and its card's bounds in window coordinates.
  std::function<void(const Album&, TileRect)> onOpenAlbum;
  std::function<void(const Album&)> onShowAlbumActions;
  // Refreshes the library; calls `done` when finished (the spinner turns
  // until then).
  std::function<void(std::function<void()> done)> onRefresh;
};

// Every visible album as a card on one tile canvas (a list or one of the
// four grid styles), or the empty state; pulled down past the top, or with
// F5, it refreshes the library.
class AlbumBrowser : public Gtk::Overlay {
 public:
  AlbumBrowser(LocalImageViewServices images, const AppLocalizations& localizations, AlbumBrowserInputs inputs);
  ~AlbumBrowser() override;

  void update(AlbumBrowserInputs inputs);

  // Null while the empty state shows.
  TileGridView* grid() { return grid_.get(); }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // "grid-standard-4": the view mode, the grid style and the column count.
  std::string layoutIdentity() const;
  bool refreshing() const { return refreshing_; }
  // Starts a refresh unless one is running.
  void refresh();

 private:
  void build();
  void paintTile(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index, double width, double height);
  void followToplevel();
  // Keeps redrawing the covers still fading in, one frame at a time.
  void keepFading(std::size_t index);
  void stopFading();
  const std::vector<Album>& albums() const { return *inputs_.albums; }

  LocalImageViewServices images_;
  const AppLocalizations& localizations_;
  AlbumBrowserInputs inputs_;
  Gtk::ScrolledWindow scroller_;
  std::unique_ptr<Gtk::Widget> empty_;
  std::unique_ptr<TileGridView> grid_;
  std::unique_ptr<AlbumCardPainter> cards_;
  std::map<std::size_t, std::unique_ptr<LocalFileImagePainter>> covers_;
  std::set<std::size_t> fadingCovers_;
  guint fadeTick_ = 0;
  Gtk::Spinner spinner_;
  bool refreshing_ = false;
  sigc::connection overshot_;
  sigc::connection keys_;
  sigc::connection hierarchy_;
  sigc::connection painted_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
