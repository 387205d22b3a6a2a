#include "ui/features/tile_grid/album_media_browser.hpp"

#include <atk/atk.h>
#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/async.hpp"
#include "screen_logic/layout/gallery_layout_choices.hpp"
#include "screen_logic/layout/prewarm_window.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/scrolled_under.hpp"

namespace lumarex::ui {
namespace {

using Clock = std::chrono::steady_clock;
// How long tiles are made ahead for a width the grid has not taken: a
// host's slide is over well before.
constexpr auto kPrepareFor = std::chrono::seconds(1);
// The frames the tiles made ahead are spread over: a few fewer than a
// host's slide takes, which leaves some for their pictures to decode.
constexpr std::size_t kPrepareFrames = 8;
constexpr std::chrono::milliseconds kSelectionFade{140};
constexpr double kEmptyWidth = 380;
// Faster than this, a tile passes the view before its picture would be worth
// decoding.
constexpr double kFlingSpeed = 2000;  // px/s
// A fling ends once the offset has moved slower than that for this long:
// a little over two frames without a fast step.
constexpr std::chrono::milliseconds kFlingSettle{40};
// Pictures arriving together without a fade (decoded before) from which
// the next frame paints in client memory: uploading each to the X server on
// its own costs more than copying the frame's changes at once.
constexpr std::size_t kInMemoryBurst = 16;

const AlbumMediaBrowserInputs::Items& emptyItems() {
  static const AlbumMediaBrowserInputs::Items none = std::make_shared<const std::vector<AlbumMediaItem>>();
  return none;
}

// What a tile shows of an item: an item equal in these shows the same card
// and picture.
bool sameTile(const AlbumMediaItem& a, const AlbumMediaItem& b) {
  // Lists of one album share their records: the same record is the same
  // tile without a look at its texts.
  if (&a == &b) return true;
  return a.id == b.id && a.path == b.path && a.fileName == b.fileName && a.type == b.type &&
         a.sizeBytes == b.sizeBytes && a.modifiedAt == b.modifiedAt && a.takenAt == b.takenAt &&
         a.aspectRatio == b.aspectRatio && a.isFavorite == b.isFavorite && a.tags == b.tags;
}

// Where each item of `before` stands in `after`, when `after` only adds
// items to it: every one of `before`'s tiles still there, unchanged and in
// the same order, others before, between or after them. None for any other
// change. One pass over both lists.
std::optional<std::vector<std::size_t>> placesAfterAdding(const MediaItemOrder& before, const MediaItemOrder& after) {
  if (after.size() < before.size()) return std::nullopt;
  std::vector<std::size_t> places;
  places.reserve(before.size());
  std::size_t next = 0;
  for (const AlbumMediaItem& item : before) {
    while (next < after.size() && &after[next] != &item && after[next].id != item.id) ++next;
    if (next == after.size() || !sameTile(after[next], item)) return std::nullopt;
    places.push_back(next++);
  }
  return places;
}

Task<void> runAfterFrame(Gtk::Widget& widget, std::function<void()> step) {
  co_await afterFrame(widget);
  step();
}

// The block under the header when there is nothing to show: at most 380 wide,
// centred.
class EmptyState : public Gtk::Box {
 public:
  EmptyState(const std::string& title, const std::string& description, const std::string& count)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
    set_name("album-media-browser-empty");
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
    set_border_width(32);
    icon_.set_from_icon_name("folder-pictures-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon_.set_pixel_size(48);
    for (Gtk::Label* label : {&title_, &description_, &count_}) {
      label->set_line_wrap(true);
      label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      label->set_justify(Gtk::JUSTIFY_CENTER);
      label->set_max_width_chars(1);
      label->set_size_request(static_cast<int>(kEmptyWidth), -1);
    }
    title_.set_text(title);
    title_.set_name("album-media-browser-empty-title");
    Pango::AttrList bold;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    bold.insert(weight);
    auto scale = Pango::Attribute::create_attr_scale(1.4);
    bold.insert(scale);
    title_.set_attributes(bold);
    description_.set_text(description);
    description_.get_style_context()->add_class("dim-label");
    count_.set_text(count);
    count_.set_name("album-media-browser-empty-count");
    count_.get_style_context()->add_class("dim-label");
    pack_start(icon_, Gtk::PACK_SHRINK);
    pack_start(title_, Gtk::PACK_SHRINK);
    if (!description.empty()) pack_start(description_, Gtk::PACK_SHRINK);
    pack_start(count_, Gtk::PACK_SHRINK);
    show_all();
  }

 protected:
  // Asked for a height without a width (by a container that does not lay
  // out height for width), the wrapped labels would answer for their
  // narrowest shape, a word or a letter a line, and a tall enough answer
  // grows the window past the screen: answer for the block's own width.
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    int minimumWidth = 0;
    int naturalWidth = 0;
    Gtk::Box::get_preferred_width_vfunc(minimumWidth, naturalWidth);
    Gtk::Box::get_preferred_height_for_width_vfunc(minimumWidth, minimum, natural);
  }

 private:
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label description_;
  Gtk::Label count_;
};

class EmptyHolder : public Gtk::Box {
 public:
  EmptyHolder(const std::string& title, const std::string& description, const std::string& count)
      // Vertical: a horizontal box would ask its wrapped labels for their
      // width at a given height, which shapes their texts over and over.
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(title, description, count), reset_(state_) {
    set_hexpand(true);
    set_vexpand(true);
    reset_.set_hexpand(true);
    reset_.set_vexpand(true);
    pack_start(reset_, Gtk::PACK_EXPAND_WIDGET);
    show_all();
  }

  // Asks every widget inside for the sizes its first allocation at `width`
  // will ask for, so that the fonts, styles and shaped texts are at hand
  // before the frame that shows it.
  void measureAhead(int width) {
    int minimum = 0;
    int natural = 0;
    get_preferred_width(minimum, natural);
    get_preferred_height_for_width(std::max(width, minimum), minimum, natural);
    measureTree(state_);
  }

 private:
  static void measureTree(Gtk::Widget& widget) {
    int minimum = 0;
    int natural = 0;
    widget.get_preferred_width(minimum, natural);
    int height = 0;
    int naturalHeight = 0;
    widget.get_preferred_height_for_width(natural, height, naturalHeight);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) measureTree(*child);
  }

 public:
 protected:
  // The page's own background, like the canvas it stands in for.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    setSourceColor(cr, themeColor(*this, "lumarex_background", Color(0xFFFFFFFF)));
    cr->paint();
    return Gtk::Box::on_draw(cr);
  }

 private:
  EmptyState state_;
  ScrolledUnderReset reset_;
};

}  // namespace

AlbumMediaBrowser::AlbumMediaBrowser(AlbumMediaBrowserServices services, AlbumMediaBrowserInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(services),
      inputs_(std::move(inputs)),
      warmup_({.afterFrame =
                   [this](std::function<void()> step) {
                     tasks_.start(runAfterFrame(*this, std::move(step)), "Prewarm failed");
                   },
               .estimate = [this] { return estimate(); },
               .send = [this](IndexRange range) { sendPrewarm(range); },
               .imagesEnabled =
                   [this] {
                     scope_.setEnabled(true);
                     if (grid_) grid_->redrawAll();
                   }}) {
  set_name("album-media-browser");
  if (!inputs_.items) inputs_.items = emptyItems();
  warmup_.setAnimation(inputs_.fanoutAnimation);
  build();
  followAnimation(nullptr);
  warmup_.start();
  schedulePrepareEmpty();
}

void AlbumMediaBrowser::followAnimation(FanoutAnimation* previous) {
  if (previous && redrawListener_) previous->removeListener(*redrawListener_);
  redrawListener_.reset();
  if (!inputs_.fanoutAnimation) return;
  redrawListener_ = inputs_.fanoutAnimation->addListener([this] {
    if (grid_) grid_->redrawAll();
  });
}

AlbumMediaBrowser::~AlbumMediaBrowser() {
  if (inputs_.fanoutAnimation && redrawListener_) inputs_.fanoutAnimation->removeListener(*redrawListener_);
  scrolled_.disconnect();
  painted_.disconnect();
  flingCheck_.disconnect();
  prepareEmpty_.disconnect();
  if (tick_ && grid_) grid_->remove_tick_callback(tick_);
  pictures_.clear();
  dropGrid();
}

void AlbumMediaBrowser::dropGrid() {
  stopPreparing();
  // The scroll view lets go of the canvas (and its adjustments) before
  // either goes.
  if (scroller_ && grid_) scroller_->remove();
  cards_.reset();
  grid_.reset();
  if (scroller_) remove(*scroller_);
  scroller_.reset();
}

const MediaItemOrder& AlbumMediaBrowser::items() const {
  return *inputs_.items;
}

TileLayoutStyle AlbumMediaBrowser::style() const {
  return tileLayoutStyleFor(inputs_.preferences.viewMode, inputs_.preferences.gridStyle);
}

std::string AlbumMediaBrowser::layoutKey() const {
  const auto& p = inputs_.preferences;
  return std::to_string(int(p.viewMode)) + "-" + std::to_string(int(p.gridStyle)) + "-" +
         std::to_string(int(p.autoColumnSize)) + "-" + std::to_string(grid_ ? grid_->columns() : 0);
}

void AlbumMediaBrowser::build() {
  if (items().empty()) {
    buildEmpty();
  } else {
    buildGrid();
  }
}

void AlbumMediaBrowser::buildEmpty() {
  scrolled_.disconnect();
  painted_.disconnect();
  flingCheck_.disconnect();
  flinging_ = false;
  if (tick_ && grid_) grid_->remove_tick_callback(tick_);
  tick_ = 0;
  pictures_.clear();
  cardImages_.clear();
  dropGrid();
  prepareEmpty_.disconnect();
  if (empty_ && emptyTexts_ != emptyTexts()) {
    remove(*empty_);
    empty_.reset();
  }
  if (!empty_) addEmpty();
  // Measured ahead while hidden, it now only shows.
  empty_->set_no_show_all(false);
  empty_->show();
}

std::string AlbumMediaBrowser::emptyTexts() const {
  return inputs_.emptyTitle + '\n' + inputs_.emptyDescription;
}

void AlbumMediaBrowser::addEmpty() {
  empty_ = std::make_unique<EmptyHolder>(inputs_.emptyTitle, inputs_.emptyDescription,
                                         services_.localizations.albumItemCount(0));
  emptyTexts_ = emptyTexts();
  pack_start(*empty_, Gtk::PACK_EXPAND_WIDGET);
}

void AlbumMediaBrowser::prepareEmpty() {
  if (!grid_ || empty_ || items().empty()) return;
  addEmpty();
  empty_->hide();
  empty_->set_no_show_all(true);
  static_cast<EmptyHolder*>(empty_.get())->measureAhead(get_allocated_width());
}

void AlbumMediaBrowser::buildGrid(const KeptTiles* kept) {
  if (empty_ && empty_->get_visible()) {
    remove(*empty_);
    empty_.reset();
  }
  if (!grid_) {
    grid_ = std::make_unique<TileGridView>();
    scroller_ = std::make_unique<Gtk::ScrolledWindow>();
    scroller_->set_name("album-media-browser-scroller");
    scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_->add(*grid_);
    scroller_->set_hexpand(true);
    scroller_->set_vexpand(true);
    pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);
    cards_ = std::make_unique<MediaCardPainter>(*grid_, services_.localizations, services_.dates);
    grid_->setPaintTile(
        [this](const Cairo::RefPtr<Cairo::Context>& cr, std::size_t i, double w, double h) { paintTile(cr, i, w, h); });
    grid_->setTileTransform([this](std::size_t i) { return tileTransform(i); });
    grid_->setTilesClipThemselves(true);
    grid_->setOnTap([this](std::size_t index, TileRect rect) {
      if (index >= items().size()) return;
      const AlbumMediaItem& item = items()[index];
      switch (tileActionFor(TileGesture::tap, inputs_.selectionMode, bool(inputs_.onLongPress),
                            bool(inputs_.onToggleSelection))) {
        case TileAction::open:
          if (inputs_.onOpen) inputs_.onOpen(item, rect);
          break;
        case TileAction::toggleSelection:
          inputs_.onToggleSelection(item);
          break;
        default:
          break;
      }
    });
    grid_->setOnLongPress([this](std::size_t index) {
      if (index >= items().size()) return;
      if (tileActionFor(TileGesture::longPress, inputs_.selectionMode, bool(inputs_.onLongPress),
                        bool(inputs_.onToggleSelection)) == TileAction::showMenu)
        inputs_.onLongPress(items()[index]);
    });
    scrolled_ = grid_->signal_scrolled().connect([this] {
      followScrollSpeed();
      warmup_.requestPrewarm();
    });
    painted_ = grid_->signal_painted().connect([this](IndexRange range) {
      picturesArrived_ = 0;
      dropPicturesOutside(range);
    });
    grid_->setPaintsInMemory([this] { return picturesArrived_ >= kInMemoryBurst; });
    // A theme or font change redraws every card from scratch.
    grid_->signal_style_updated().connect([this] { cardImages_.clear(); });
    // One accessible object for the whole grid, named with its item count.
    scroller_->show_all();
  }
  grid_->setInsets(insetTop_, insetBottom_);
  applyLayout(kept);
}

void AlbumMediaBrowser::applyLayout(const KeptTiles* kept) {
  const std::optional<int> fixed = inputs_.columns;
  const AutomaticColumnSize size = inputs_.preferences.autoColumnSize;
  grid_->setColumnsForWidth([fixed, size](double width) { return resolvedColumns(fixed, size, width); });
  grid_->setStyle(style());
  // Only the masonry sizes its tiles by the pictures' shapes; the other
  // arrangements need the count alone, without a look at every record.
  std::vector<double> ratios;
  if (style() == TileLayoutStyle::masonry) {
    ratios.reserve(items().size());
    for (const AlbumMediaItem& item : items()) ratios.push_back(item.aspectRatio);
  } else {
    ratios.assign(items().size(), 1.0);
  }
  grid_->setItems(std::move(ratios));
  // Kept cards show the same items as before; new preferences or another
  // list draw them anew.
  if (!kept) cardImages_.clear();
  cards_->setPreferences(inputs_.preferences);
  cards_->setColors({themeColor(*grid_, "lumarex_primary", Color(0xFF3F51B5)),
                     themeColor(*grid_, "lumarex_on_primary", Color(0xFFFFFFFF))});
  const std::string name = services_.localizations.albumItemCount(static_cast<std::int64_t>(items().size()));
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(static_cast<Gtk::Widget*>(grid_.get())->gobj()))) {
    atk_object_set_name(accessible, name.c_str());
    atk_object_set_role(accessible, ATK_ROLE_TABLE);
  }
  key_ = layoutKey();
}

void AlbumMediaBrowser::update(AlbumMediaBrowserInputs inputs) {
  if (!inputs.items) inputs.items = emptyItems();
  const bool itemsChanged = inputs.items != inputs_.items;
  const auto& a = inputs.preferences;
  const auto& b = inputs_.preferences;
  const bool layoutChanged = inputs.columns != inputs_.columns || a.viewMode != b.viewMode ||
                             a.gridStyle != b.gridStyle || a.autoColumnSize != b.autoColumnSize;
  const bool overlayChanged = a.albumThumbnailOverlayMode != b.albumThumbnailOverlayMode ||
                              a.albumThumbnailOverlayShowFileName != b.albumThumbnailOverlayShowFileName ||
                              a.albumThumbnailOverlayShowType != b.albumThumbnailOverlayShowType ||
                              a.albumThumbnailOverlayShowSize != b.albumThumbnailOverlayShowSize ||
                              a.albumThumbnailOverlayShowDate != b.albumThumbnailOverlayShowDate;
  const bool modeChanged = inputs.selectionMode != inputs_.selectionMode;
  const std::set<std::string> selectedBefore = inputs_.selectedIds;
  const bool wasEmpty = items().empty();
  // Held until the new items are compared with them.
  const AlbumMediaBrowserInputs::Items itemsBefore = inputs_.items;
  const bool animationChanged = inputs.fanoutAnimation != inputs_.fanoutAnimation;
  const std::string oldKey = key_;
  FanoutAnimation* previousAnimation = inputs_.fanoutAnimation;

  inputs_ = std::move(inputs);
  if (animationChanged) {
    fanoutOffsets_.clear();
    followAnimation(previousAnimation);
    if (warmup_.setAnimation(inputs_.fanoutAnimation)) scope_.setEnabled(warmup_.imagesEnabled());
  }
  if (items().empty() && !wasEmpty && grid_) {
    // The last tiles went: the canvas empties now and the empty state
    // follows a frame later, so whatever emptied the list (a bulk move
    // closing its dialog) does not pay for the empty state's layout too.
    pictures_.clear();
    fadingPictures_.clear();
    selectionFades_.clear();
    applyLayout();
    if (!emptyPending_) {
      emptyPending_ = true;
      tasks_.start(runAfterFrame(*this,
                                 [this] {
                                   emptyPending_ = false;
                                   if (items().empty() && grid_) buildEmpty();
                                 }),
                   "Empty state not shown");
    }
  } else if (items().empty() || wasEmpty) {
    if (itemsChanged) build();
  } else if (itemsChanged || layoutChanged || overlayChanged) {
    // A new arrangement fades in over the old one.
    if (layoutChanged && grid_) {
      const std::optional<int> fixed = inputs_.columns;
      const int n = resolvedColumns(fixed, inputs_.preferences.autoColumnSize, grid_->get_allocated_width());
      const auto& p = inputs_.preferences;
      const std::string next = std::to_string(int(p.viewMode)) + "-" + std::to_string(int(p.gridStyle)) + "-" +
                               std::to_string(int(p.autoColumnSize)) + "-" + std::to_string(n);
      if (next != oldKey) grid_->beginCrossFade();
    }
    // Items only added (a scan's next batch) keep the tiles already made,
    // each at its new place; any other change of the items drops them.
    std::optional<KeptTiles> kept;
    if (itemsChanged && !layoutChanged && !overlayChanged) {
      if (auto places = placesAfterAdding(*itemsBefore, items())) kept = keepTiles(std::move(*places));
    }
    if (itemsChanged && !kept) {
      pictures_.clear();
      fadingPictures_.clear();
      selectionFades_.clear();
    }
    buildGrid(kept ? &*kept : nullptr);
  } else if (grid_) {
    if (modeChanged) {
      grid_->redrawAll();
    } else {
      selectionChanged(selectedBefore);
    }
  }
  if (itemsChanged || layoutChanged || animationChanged) {
    warmup_.resetWindow();
    warmup_.requestPrewarm();
  }
  schedulePrepareEmpty();
}

void AlbumMediaBrowser::schedulePrepareEmpty() {
  // With every item selected, one action (a move or a delete) can empty the
  // album: the empty state is made and measured in an idle step now, so the
  // frame after the last tiles went only shows it.
  if (grid_ && !empty_ && !items().empty() && inputs_.selectionMode && inputs_.selectedIds.size() >= items().size() &&
      !prepareEmpty_.connected())
    prepareEmpty_ = Glib::signal_idle().connect(
        [this] {
          prepareEmpty();
          return false;
        },
        Glib::PRIORITY_LOW);
}

void AlbumMediaBrowser::setInsets(double top, double bottom) {
  insetTop_ = top;
  insetBottom_ = bottom;
  if (grid_) grid_->setInsets(top, bottom);
}

double AlbumMediaBrowser::selectionProgress(const std::string& itemId) const {
  const double target = inputs_.selectedIds.contains(itemId) ? 1 : 0;
  const auto found = selectionFades_.find(itemId);
  if (found == selectionFades_.end()) return target;
  const SelectionFade& fade = found->second;
  const double t = std::chrono::duration<double>(Clock::now() - fade.start) / kSelectionFade;
  if (t >= 1) return fade.to;
  return fade.from + (fade.to - fade.from) * curves::easeOutCubic.transform(std::clamp(t, 0.0, 1.0));
}

void AlbumMediaBrowser::selectionChanged(const std::set<std::string>& before) {
  std::vector<std::string> changed;
  std::set_symmetric_difference(before.begin(), before.end(), inputs_.selectedIds.begin(), inputs_.selectedIds.end(),
                                std::back_inserter(changed));
  if (changed.empty()) return;
  std::sort(changed.begin(), changed.end());
  // Only tiles in view show the change, and only they fade: a look-up of
  // the few tiles there rather than an index of every id, which a large
  // album's scan would have to make anew with each of its batches.
  const IndexRange visible = grid_->visibleRange();
  for (std::size_t i = visible.first; i < visible.end && i < items().size(); ++i) {
    const std::string& id = items()[i].id;
    if (!std::binary_search(changed.begin(), changed.end(), id)) continue;
    const double to = inputs_.selectedIds.contains(id) ? 1 : 0;
    if (animations::enabled()) {
      // From wherever the look stands now, so a quick second tap turns back.
      const double from = selectionFades_.contains(id) ? selectionProgress(id) : 1 - to;
      selectionFades_[id] = {from, to, Clock::now()};
    }
    grid_->invalidateTile(i);
  }
  if (!selectionFades_.empty()) ensureTick();
}

void AlbumMediaBrowser::ensureTick() {
  if (tick_ || !grid_) return;
  tick_ = grid_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return tick(); });
}

bool AlbumMediaBrowser::tick() {
  const auto now = Clock::now();
  const IndexRange visible = grid_->visibleRange();
  for (std::size_t i = visible.first; i < visible.end && i < items().size(); ++i)
    if (selectionFades_.contains(items()[i].id)) grid_->invalidateTile(i);
  for (auto it = selectionFades_.begin(); it != selectionFades_.end();) {
    if (now - it->second.start >= kSelectionFade) {
      it = selectionFades_.erase(it);
    } else {
      ++it;
    }
  }
  for (std::size_t index : fadingPictures_) grid_->invalidateTile(index);
  fadingPictures_.clear();
  if (selectionFades_.empty()) {
    tick_ = 0;
    return false;
  }
  return true;
}

AlbumMediaBrowser::KeptTiles AlbumMediaBrowser::keepTiles(std::vector<std::size_t> places) {
  KeptTiles kept;
  kept.appended = true;
  for (std::size_t i = 0; i < places.size() && kept.appended; ++i) kept.appended = places[i] == i;
  if (!kept.appended) {
    const auto moved = [&](std::size_t index) { return index < places.size() ? places[index] : index; };
    std::map<std::size_t, std::unique_ptr<LocalFileImagePainter>> pictures;
    for (auto& [index, picture] : pictures_)
      if (index < places.size()) pictures.emplace(places[index], std::move(picture));
    pictures_ = std::move(pictures);
    std::unordered_map<std::size_t, CardImage> cards;
    for (auto& [index, card] : cardImages_)
      if (index < places.size()) cards.emplace(places[index], std::move(card));
    cardImages_ = std::move(cards);
    std::set<std::size_t> fading;
    for (std::size_t index : fadingPictures_)
      if (index < places.size()) fading.insert(places[index]);
    fadingPictures_ = std::move(fading);
    std::erase_if(ahead_, [&](const AheadTile& tile) { return tile.index >= places.size(); });
    for (AheadTile& tile : ahead_) tile.index = moved(tile.index);
  }
  kept.places = std::move(places);
  return kept;
}

LocalFileImagePainter* AlbumMediaBrowser::pictureFor(std::size_t index) {
  auto& slot = pictures_[index];
  if (!slot) {
    // Found by its item's id when its picture comes: the tile may have
    // moved since (items added before it).
    slot = std::make_unique<LocalFileImagePainter>(
        services_.images,
        [this, id = items()[index].id] {
          // The tile holding this picture is among the few with pictures.
          const auto found = std::find_if(pictures_.begin(), pictures_.end(), [&](const auto& held) {
            return held.first < items().size() && items()[held.first].id == id;
          });
          if (found == pictures_.end()) return;
          if (found->second && found->second->holdsPicture() && !found->second->fading()) ++picturesArrived_;
          cardImages_.erase(found->first);
          if (grid_) grid_->invalidateTile(found->first);
        },
        &scope_);
    slot->setThumbnailSide(kThumbnailSide);
    slot->setPaintsPlaceholder(false);
    slot->setDecodesToBox(true);
    slot->setPath(items()[index].path);
  }
  return slot.get();
}

void AlbumMediaBrowser::paintTile(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index, double width,
                                  double height) {
  if (index >= items().size()) return;
  const AlbumMediaItem& item = items()[index];
  // Passing by in a fling: no request, the placeholder stays.
  LocalFileImagePainter* picture =
      !item.path.empty() && (!flinging_ || pictures_.contains(index)) ? pictureFor(index) : nullptr;
  // The grid clips the tile to whole pixels: a kept card is copied under
  // that clip, everything drawn in place under its own box.
  paintCard(cr, index, item, width, height, picture);
  if (inputs_.selectionMode) {
    cr->save();
    cr->rectangle(0, 0, width, height);
    cr->clip();
    cards_->paintSelectionMark(cr, width, height, selectionProgress(item.id));
    cr->restore();
  }
  if (picture && picture->fading()) {
    fadingPictures_.insert(index);
    if (!tick_) {
      tick_ = grid_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return tick(); });
    }
  }
}

void AlbumMediaBrowser::paintCard(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index,
                                  const AlbumMediaItem& item, double width, double height,
                                  LocalFileImagePainter* picture) {
  const double scale = grid_->get_scale_factor();
  Cairo::Matrix matrix;
  cr->get_matrix(matrix);
  const bool plain = matrix.xx == 1 && matrix.yy == 1 && matrix.xy == 0 && matrix.yx == 0;
  // Where the tile's corner falls between device pixels: the kept card is
  // drawn that far in, so that it is copied on whole pixels and looks as if
  // drawn in place.
  double ox = 0;
  double oy = 0;
  cr->user_to_device(ox, oy);
  const double fx = ox - std::floor(ox);
  const double fy = oy - std::floor(oy);
  const auto type = int(cairo_surface_get_type(cr->get_target()->cobj()));
  CardImage& kept = cardImages_[index];
  const auto fits = [&](const CardImage& card) {
    return card.surface && card.id == item.id && card.width == width && card.height == height && card.scale == scale &&
           card.fx == fx && card.fy == fy && card.type == type;
  };
  // Back at the size before (a sidebar shown again): the card kept for it
  // comes back.
  if (plain && !fits(kept) && kept.other && fits(*kept.other)) {
    std::shared_ptr<CardImage> back = std::move(kept.other);
    auto previous = std::make_shared<CardImage>(std::move(kept));
    kept = std::move(*back);
    kept.other = std::move(previous);
  }
  if (plain && fits(kept)) {
    cr->set_source(kept.surface, -fx, -fy);
    cr->paint();
    return;
  }
  // A card is kept from its second paint on (a selection animating, a
  // neighbour's picture arriving), once its picture has settled: a tile
  // scrolled past once costs nothing more.
  const bool settled = item.path.empty() ||
                       (picture && picture->lastShown() == LocalFileImagePainter::Shows::picture && !picture->fading());
  if (!plain || !kept.paintedOnce || !settled) {
    kept = {.paintedOnce = true};
    cr->save();
    cr->rectangle(0, 0, width, height);
    cr->clip();
    cards_->paintCard(cr, item, width, height, picture, scale);
    cr->restore();
    return;
  }
  auto surface =
      Cairo::Surface::create(cr->get_target(), Cairo::CONTENT_COLOR_ALPHA, static_cast<int>(std::ceil(width + fx)),
                             static_cast<int>(std::ceil(height + fy)));
  auto card = Cairo::Context::create(surface);
  card->translate(fx, fy);
  card->rectangle(0, 0, width, height);
  card->clip();
  cards_->paintCard(card, item, width, height, picture, scale);
  // The card of the size before stays beside the new one.
  std::shared_ptr<CardImage> other;
  if (kept.surface) {
    kept.other.reset();
    other = std::make_shared<CardImage>(std::move(kept));
  } else {
    other = std::move(kept.other);
  }
  kept = {.surface = surface,
          .id = item.id,
          .width = width,
          .height = height,
          .scale = scale,
          .fx = fx,
          .fy = fy,
          .type = type,
          .paintedOnce = true,
          .other = std::move(other)};
  cr->set_source(surface, -fx, -fy);
  cr->paint();
}

std::size_t AlbumMediaBrowser::visibleTilesWaiting() const {
  if (!grid_) return 0;
  const IndexRange visible = grid_->visibleRange();
  const double height = grid_->viewportHeight();
  std::size_t waiting = 0;
  for (std::size_t i = visible.first; i < visible.end && i < items().size(); ++i) {
    if (items()[i].path.empty()) continue;
    // The index range of an uneven layout holds tiles beside the view too.
    const TileRect rect = grid_->tileRectInView(i);
    if (rect.bottom() <= 0 || rect.y >= height) continue;
    const auto found = pictures_.find(i);
    if (found == pictures_.end() || found->second->lastShown() != LocalFileImagePainter::Shows::picture) ++waiting;
  }
  return waiting;
}

void AlbumMediaBrowser::followScrollSpeed() {
  const auto now = Clock::now();
  const double offset = grid_->scrollOffset();
  const double seconds = std::chrono::duration<double>(now - lastScrollAt_).count();
  const double speed = std::abs(offset - lastScrollOffset_) / std::max(seconds, 0.001);
  lastScrollAt_ = now;
  lastScrollOffset_ = offset;
  if (speed <= kFlingSpeed) return;
  lastFastAt_ = now;
  if (flinging_) return;
  flinging_ = true;
  scheduleFlingCheck(kFlingSettle);
}

void AlbumMediaBrowser::scheduleFlingCheck(Clock::duration wait) {
  // Woken when the quiet time would be over, not polled: the tiles in view
  // ask for their pictures as soon as the fling has ended.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  flingCheck_ = Glib::signal_timeout().connect(
      [this] {
        checkFling();
        return false;
      },
      static_cast<unsigned>(std::max<std::int64_t>(1, ms)));
}

void AlbumMediaBrowser::checkFling() {
  const auto quiet = Clock::now() - lastFastAt_;
  if (quiet < kFlingSettle) {
    scheduleFlingCheck(kFlingSettle - quiet);
    return;
  }
  flinging_ = false;
  if (prewarmSkipped_) {
    prewarmSkipped_ = false;
    warmup_.resetWindow();
    warmup_.requestPrewarm();
  }
  // The tiles that kept their placeholders ask for their pictures now.
  const IndexRange visible = grid_->visibleRange();
  for (std::size_t i = visible.first; i < visible.end && i < items().size(); ++i) {
    if (!items()[i].path.empty() && !pictures_.contains(i)) grid_->invalidateTile(i);
  }
}

void AlbumMediaBrowser::prepareForGridWidth(int width) {
  stopPreparing();
  if (!grid_ || !grid_->get_realized() || width <= 1 || width == grid_->get_allocated_width() || items().empty())
    return;
  // The layout the grid takes at that width, at the offset it keeps.
  TileLayout next = grid_->layout();
  next.setWidth(width);
  next.setColumns(resolvedColumns(inputs_.columns, inputs_.preferences.autoColumnSize, width));
  const double height = grid_->viewportHeight();
  const double upper = std::max(height, next.contentHeight() + insetTop_ + insetBottom_);
  const int scale = std::max(1, grid_->get_scale_factor());
  const double offset = std::round(std::clamp(grid_->scrollOffset(), 0.0, upper - height) * scale) / scale;
  const IndexRange range = next.visibleRange(offset - insetTop_, height);
  for (std::size_t i = range.first; i < range.end && i < items().size(); ++i) {
    TileRect rect = next.tile(i);
    rect.y += insetTop_ - offset;
    if (rect.bottom() <= 0 || rect.y >= height || rect.width <= 0 || rect.height <= 0) continue;
    ahead_.push_back({.index = i, .rect = rect});
  }
  if (ahead_.empty()) return;
  aheadWidth_ = width;
  aheadPerFrame_ = (ahead_.size() + kPrepareFrames - 1) / kPrepareFrames;
  aheadUntil_ = Clock::now() + kPrepareFor;
  aheadTick_ = grid_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return prepareStep(); });
}

void AlbumMediaBrowser::stopPreparing() {
  if (aheadTick_ && grid_) grid_->remove_tick_callback(aheadTick_);
  aheadTick_ = 0;
  ahead_.clear();
  aheadTarget_.clear();
}

bool AlbumMediaBrowser::prepareStep() {
  // The grid took a width (that one or another): what is left is painted
  // as it comes.
  if (!grid_ || grid_->get_allocated_width() == aheadWidth_ || !grid_->get_window() || Clock::now() > aheadUntil_) {
    aheadTick_ = 0;
    ahead_.clear();
    aheadTarget_.clear();
    return false;
  }
  if (!aheadTarget_) aheadTarget_ = grid_->get_window()->create_similar_surface(Cairo::CONTENT_COLOR, 1, 1);
  const double scale = std::max(1, grid_->get_scale_factor());
  // A share small enough to leave the frame its time: the X server draws
  // each card after the frame that asked for it.
  const auto until = Clock::now() + std::chrono::microseconds(1500);
  std::size_t made = 0;
  for (auto it = ahead_.begin(); it != ahead_.end() && made < aheadPerFrame_ && Clock::now() < until;) {
    if (it->waiting) {
      ++it;
      continue;
    }
    const std::size_t index = it->index;
    const TileRect rect = it->rect;
    const AlbumMediaItem& item = items()[index];
    LocalFileImagePainter* picture = item.path.empty() ? nullptr : pictureFor(index);
    if (picture) {
      const auto ahead = picture->prepareBox(rect.width, rect.height, scale, [this, id = item.id] {
        // By id: items added meanwhile may have moved the tile.
        for (AheadTile& tile : ahead_) {
          if (tile.index < items().size() && items()[tile.index].id == id) tile.waiting = false;
        }
      });
      // Looked up still: asked again on the next frame.
      if (ahead == LocalFileImagePainter::Ahead::resolving) {
        ++it;
        continue;
      }
      if (ahead == LocalFileImagePainter::Ahead::waiting) {
        it->waiting = true;
        ++it;
        continue;
      }
      if (ahead == LocalFileImagePainter::Ahead::none) {
        it = ahead_.erase(it);
        continue;
      }
    }
    // Painted where the tile will lie, so that the card is kept for the
    // same device pixels; a card never kept before is kept by its second
    // paint.
    auto cr = Cairo::Context::create(aheadTarget_);
    cr->translate(rect.x, rect.y);
    paintCard(cr, index, item, rect.width, rect.height, picture);
    if (!cardImages_[index].surface) paintCard(cr, index, item, rect.width, rect.height, picture);
    it = ahead_.erase(it);
    ++made;
  }
  if (!ahead_.empty()) return true;
  aheadTick_ = 0;
  aheadTarget_.clear();
  return false;
}

void AlbumMediaBrowser::dropPicturesOutside(IndexRange visible) {
  // A row above and below stays, so a small scroll back finds its pictures;
  // the rest stop their requests.
  const std::size_t margin = grid_ ? static_cast<std::size_t>(std::max(1, grid_->columns())) * 2 : 0;
  const std::size_t first = visible.first > margin ? visible.first - margin : 0;
  const std::size_t end = visible.end + margin;
  for (auto it = pictures_.begin(); it != pictures_.end();) {
    if (it->first < first || it->first >= end) {
      it = pictures_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(cardImages_, [&](const auto& kept) { return kept.first < first || kept.first >= end; });
}

PrewarmEstimate AlbumMediaBrowser::estimate() const {
  if (!grid_ || items().empty()) return {};
  const int columns = grid_->columns();
  return {.length = items().size(),
          .firstVisible = estimateFirstVisibleIndex(style(), columns, std::max(0.0, grid_->scrollOffset()),
                                                    grid_->crossFading() ? 2 : 1),
          .visibleCount = estimateVisibleCount(style(), columns, grid_->viewportHeight())};
}

void AlbumMediaBrowser::sendPrewarm(IndexRange range) {
  // The windows a fling passes are gone before their thumbnails would be;
  // the one it stops at is sent when it ends.
  if (flinging_) {
    prewarmSkipped_ = true;
    return;
  }
  std::vector<LocalImagePrewarmRequest> requests;
  requests.reserve(range.size());
  for (std::size_t i = range.first; i < range.end && i < items().size(); ++i) {
    if (!items()[i].path.empty()) requests.push_back({items()[i].path});
  }
  if (requests.empty()) return;
  spawn(services_.images.thumbnails.prewarmThumbnails(std::move(requests)), "Thumbnail prewarm failed");
}

std::optional<FanoutTransform> AlbumMediaBrowser::tileTransform(std::size_t index) const {
  FanoutAnimation* animation = inputs_.fanoutAnimation;
  if (!animation || !grid_) return std::nullopt;
  const double value = animation->value();
  if (value >= 1) return std::nullopt;
  auto found = fanoutOffsets_.find(index);
  if (found == fanoutOffsets_.end()) {
    const bool list = style() == TileLayoutStyle::list;
    const Gtk::Widget* top = grid_->get_toplevel();
    double w = top ? top->get_allocated_width() : 0;
    double h = top ? top->get_allocated_height() : 0;
    if (w <= 0 || h <= 0) {
      w = std::max(1, grid_->get_allocated_width());
      h = std::max(1, grid_->get_allocated_height());
    }
    const FanoutOffset offset =
        fanoutOffsetForIndex(index, list ? 1 : grid_->columns(), list, w, h, inputs_.sourceRect);
    found = const_cast<AlbumMediaBrowser*>(this)->fanoutOffsets_.emplace(index, offset).first;
  }
  return fanoutTransform(fanoutProgress(index, value), found->second);
}

}  // namespace lumarex::ui
