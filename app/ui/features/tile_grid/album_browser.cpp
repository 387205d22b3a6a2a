/*
 * Shows albums as a scrollable grid, or an empty page when there are none, with a refresh spinner
 * laid over either. The constructor and update go through build, which swaps the scroll view's
 * child and hands columns, style and aspect ratios to the grid. The grid calls back into
 * paintTile, which makes cover painters on demand, and its painted signal drops those far from the
 * view. Covers are keyed by index, so they hold for one album list only and are cleared when it is
 * replaced.
 */
#include "ui/features/tile_grid/album_browser.hpp"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "screen_logic/layout/gallery_layout_choices.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

constexpr int kCoverSide = 128;

// Stands in for a null list, so the list can be read without a null check. It is one shared
// object: two updates without albums compare equal and count as no change.
const AlbumBrowserInputs::Albums& noAlbums() {
  static const AlbumBrowserInputs::Albums none = std::make_shared<const std::vector<Album>>();
  return none;
}

// No albums: centred, at most 360 wide, on the page's background; high
// enough that the scroll view can always be pulled.
class EmptyAlbums : public Gtk::Box {
 public:
  explicit EmptyAlbums(const AppLocalizations& l) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
    set_name("album-browser-empty");
    set_border_width(32);
    block_.set_halign(Gtk::ALIGN_CENTER);
    block_.set_valign(Gtk::ALIGN_CENTER);
    block_.set_vexpand(true);
    icon_.set_from_icon_name("insert-image-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon_.set_pixel_size(36);
    title_.set_text(l.emptyAlbumsTitle());
    Pango::AttrList bold;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    bold.insert(weight);
    auto scale = Pango::Attribute::create_attr_scale(1.4);
    bold.insert(scale);
    title_.set_attributes(bold);
    description_.set_text(l.emptyAlbumsDescription());
    description_.get_style_context()->add_class("dim-label");
    for (Gtk::Label* label : {&title_, &description_}) {
      label->set_line_wrap(true);
      label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      label->set_justify(Gtk::JUSTIFY_CENTER);
      // One character as the widest natural size keeps long texts from widening the page; the size
      // request then sets the width, 360 less a 32 border on both sides, so 296.
      label->set_max_width_chars(1);
      label->set_size_request(360 - 2 * 32, -1);
    }
    block_.pack_start(icon_, Gtk::PACK_SHRINK);
    block_.pack_start(title_, Gtk::PACK_SHRINK);
    block_.pack_start(description_, Gtk::PACK_SHRINK);
    pack_start(block_, Gtk::PACK_EXPAND_WIDGET);
    show_all();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    setSourceColor(cr, themeColor(*this, "lumarex_background", Color(0xFFFFFFFF)));
    cr->paint();
    return Gtk::Box::on_draw(cr);
  }

 private:
  Gtk::Box block_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label description_;
};

}  // namespace

AlbumBrowser::AlbumBrowser(LocalImageViewServices images, const AppLocalizations& localizations,
                           AlbumBrowserInputs inputs)
    : images_(images), localizations_(localizations), inputs_(std::move(inputs)) {
  set_name("album-browser");
  if (!inputs_.albums) inputs_.albums = noAlbums();
  scroller_.set_name("album-browser-scroller");
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);
  add(scroller_);
  spinner_.set_name("album-browser-refresh");
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_START);
  spinner_.set_margin_top(12);
  spinner_.set_size_request(28, 28);
  // Only refresh shows the spinner; a parent's show_all passes it by.
  spinner_.set_no_show_all(true);
  add_overlay(spinner_);
  overshot_ = scroller_.signal_edge_overshot().connect([this](Gtk::PositionType position) {
    // The bottom edge reports an overshoot too, and only the top one refreshes.
    if (position == Gtk::POS_TOP) refresh();
  });
  hierarchy_ = signal_hierarchy_changed().connect([this](Gtk::Widget*) { followToplevel(); });
  build();
  scroller_.show();
}

AlbumBrowser::~AlbumBrowser() {
  // A refresh may still be running and report its end later; the revoked token keeps that call
  // away from the destroyed spinner.
  life_.revoke();
  overshot_.disconnect();
  keys_.disconnect();
  hierarchy_.disconnect();
  painted_.disconnect();
  stopFading();
  covers_.clear();
  scroller_.remove();
}

// Gathers the covers still fading so that one frame callback serves them all. A paint of tile 5
// adds 5; the next frame empties the set and invalidates 5, whose repaint adds it again while it
// fades. The first frame to find the set empty ends the callback.
void AlbumBrowser::keepFading(std::size_t index) {
  fadingCovers_.insert(index);
  if (fadeTick_ || !grid_) return;
  fadeTick_ = grid_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    // Each redraw of a cover still fading asks again for the next frame.
    const std::set<std::size_t> fading = std::exchange(fadingCovers_, {});
    for (std::size_t index : fading) grid_->invalidateTile(index);
    if (!fading.empty()) return true;
    // Returning false removes the callback, and zero lets the next fade start a new one.
    fadeTick_ = 0;
    return false;
  });
}

// Must run while grid_ still exists, since the callback id belongs to that widget.
void AlbumBrowser::stopFading() {
  if (fadeTick_ && grid_) grid_->remove_tick_callback(fadeTick_);
  fadeTick_ = 0;
  fadingCovers_.clear();
}

void AlbumBrowser::followToplevel() {
  // Leaves the former window first, or its F5 would still refresh this browser after a move to
  // another one.
  keys_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // F5 refreshes for those without a touch pad to pull with, wherever the
  // focus is while the grid is on screen.
  keys_ = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_F5 || !get_mapped()) return false;
        refresh();
        return true;
      },
      false);
}

void AlbumBrowser::refresh() {
  // A pull can report several overshoots; those during a run are dropped, not queued.
  if (refreshing_ || !inputs_.onRefresh) return;
  refreshing_ = true;
  spinner_.show();
  spinner_.start();
  const LifeToken alive = life_.token();
  // The callee must call the function it is given when it is done, also after a failure: nothing
  // else clears refreshing_, and until then further refreshes are ignored.
  inputs_.onRefresh([this, alive] {
    if (!alive) return;
    refreshing_ = false;
    spinner_.stop();
    spinner_.hide();
  });
}

// Names the arrangement, such as "grid-masonry-4". The column count stands after the last dash,
// where update swaps in a count the grid has not taken yet; without a grid it is 0.
std::string AlbumBrowser::layoutIdentity() const {
  const auto& p = inputs_.preferences;
  const std::string mode = p.viewMode == CollectionViewMode::list ? "list" : "grid";
  std::string style = "standard";
  if (p.gridStyle == GridLayoutStyle::masonry) style = "masonry";
  if (p.gridStyle == GridLayoutStyle::masonryWidth) style = "masonryWidth";
  if (p.gridStyle == GridLayoutStyle::masonryMixed) style = "masonryMixed";
  return mode + "-" + style + "-" + std::to_string(grid_ ? grid_->columns() : 0);
}

void AlbumBrowser::build() {
  if (albums().empty()) {
    // Whatever refers to the grid or its indices goes first: the signal, the frame callback and
    // the covers. Then the scroll view lets go of the grid before it is destroyed.
    painted_.disconnect();
    stopFading();
    covers_.clear();
    if (grid_) scroller_.remove();
    grid_.reset();
    cards_.reset();
    if (!empty_) {
      empty_ = std::make_unique<EmptyAlbums>(localizations_);
      scroller_.add(*empty_);
    }
    return;
  }
  if (empty_) {
    scroller_.remove();
    empty_.reset();
  }
  // The grid and its handlers are made once and stay while there are albums; later updates only
  // hand over new values below.
  if (!grid_) {
    grid_ = std::make_unique<TileGridView>();
    grid_->set_name("album-grid");
    grid_->setGridAspectRatio(1.0);
    cards_ = std::make_unique<AlbumCardPainter>(*grid_, localizations_.sharedAlbumLabel());
    grid_->setPaintTile(
        [this](const Cairo::RefPtr<Cairo::Context>& cr, std::size_t i, double w, double h) { paintTile(cr, i, w, h); });
    grid_->setOnTap([this](std::size_t index, TileRect rect) {
      if (index < albums().size() && inputs_.onOpenAlbum) inputs_.onOpenAlbum(albums()[index], rect);
    });
    grid_->setOnLongPress([this](std::size_t index) {
      if (index < albums().size() && inputs_.onShowAlbumActions) inputs_.onShowAlbumActions(albums()[index]);
    });
    painted_ = grid_->signal_painted().connect([this](IndexRange visible) {
      // Two rows of covers stay on either side. With 4 columns the margin is 8, so a visible range
      // of 20 up to 40 keeps 12 up to 48. Near the top the start stays at 0, as the unsigned
      // subtraction would wrap.
      const std::size_t margin = static_cast<std::size_t>(std::max(1, grid_->columns())) * 2;
      const std::size_t first = visible.first > margin ? visible.first - margin : 0;
      std::erase_if(covers_,
                    [&](const auto& entry) { return entry.first < first || entry.first >= visible.end + margin; });
    });
    scroller_.add(*grid_);
    grid_->show();
  }
  const std::optional<int> fixed = inputs_.albumListColumns;
  const AutomaticColumnSize size = inputs_.preferences.albumListAutoColumnSize;
  // Captures copies, so the grid can ask again at each new width; the next build replaces the
  // function.
  grid_->setColumnsForWidth([fixed, size](double width) { return resolvedColumns(fixed, size, width); });
  grid_->setStyle(tileLayoutStyleFor(inputs_.preferences.viewMode, inputs_.preferences.gridStyle));
  std::vector<double> ratios;
  ratios.reserve(albums().size());
  for (const Album& album : albums()) ratios.push_back(album.aspectRatio);
  grid_->setItems(std::move(ratios));
  cards_->setPrimary(themeColor(*grid_, "lumarex_primary", Color(0xFF3F51B5)));
  const std::string name = std::to_string(albums().size()) + " " + localizations_.albumsTitle();
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(static_cast<Gtk::Widget*>(grid_.get())->gobj())))
    atk_object_set_name(accessible, name.c_str());
}

void AlbumBrowser::update(AlbumBrowserInputs inputs) {
  if (!inputs.albums) inputs.albums = noAlbums();
  const auto& a = inputs.preferences;
  const auto& b = inputs_.preferences;
  const bool layoutChanged = a.viewMode != b.viewMode || a.gridStyle != b.gridStyle ||
                             a.albumListAutoColumnSize != b.albumListAutoColumnSize ||
                             inputs.albumListColumns != inputs_.albumListColumns;
  // Compares the pointers, not the albums: a new list with equal contents still drops the covers.
  const bool albumsChanged = inputs.albums != inputs_.albums;
  // Taken before inputs_ is replaced, because layoutIdentity reads the current preferences.
  const std::string oldIdentity = layoutIdentity();
  inputs_ = std::move(inputs);
  if (grid_ && layoutChanged && !albums().empty()) {
    const int n = resolvedColumns(inputs_.albumListColumns, inputs_.preferences.albumListAutoColumnSize,
                                  grid_->get_allocated_width());
    // The grid still has its old columns, so the new count replaces the last number:
    // "grid-standard-4" is compared with "grid-standard-6". Going from an automatic 4 to a fixed 4
    // gives the same name and no fade. The fade has to begin before build changes the layout.
    if (oldIdentity != layoutIdentity().substr(0, layoutIdentity().rfind('-') + 1) + std::to_string(n))
      grid_->beginCrossFade();
  }
  if (albumsChanged) covers_.clear();
  build();
  // A new highlighted album changes neither list nor layout, so the tiles are redrawn in any case.
  if (grid_) grid_->redrawAll();
}

void AlbumBrowser::paintTile(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index, double width, double height) {
  if (index >= albums().size()) return;
  const Album& album = albums()[index];
  LocalFileImagePainter* cover = nullptr;
  if (album.previewPath && !album.previewPath->empty()) {
    // The first paint of a tile adds an empty slot, filled below and reused by later paints until
    // it is dropped.
    auto& slot = covers_[index];
    if (!slot) {
      slot = std::make_unique<LocalFileImagePainter>(images_, [this, index] {
        if (grid_) grid_->invalidateTile(index);
      });
      slot->setThumbnailSide(kCoverSide);
      slot->setPaintsPlaceholder(false);
      slot->setPath(*album.previewPath);
    }
    cover = slot.get();
  }
  const bool list = grid_->layout().style() == TileLayoutStyle::list;
  // An empty highlightedAlbumId stands for no highlight, even for an album whose id is empty.
  cards_->paint(cr, album, width, height, cover, grid_->get_scale_factor(), list,
                !inputs_.highlightedAlbumId.empty() && album.id == inputs_.highlightedAlbumId);
  if (cover && cover->fading()) keepFading(index);
}

}  // namespace lumarex::ui
