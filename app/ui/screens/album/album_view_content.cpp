/*
 * Shows an album's body in one of four states: an error panel, a placeholder grid, a spinner or
 * the media browser. The listing model decides which; the view only feeds it the album and layout
 * width, and draws what it answers. Changes from the model, settings, albums provider, inputs,
 * tile actions or width go through scheduleSync, which folds them into one later pass of sync. The
 * model in turn calls back into the view for steps after a frame, the fan-out animation and work
 * off the main thread.
 */
#include "ui/screens/album/album_view_content.hpp"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/layout/gallery_layout_choices.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/max_width_box.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr int kErrorMaxWidth = 380;
constexpr int kErrorPadding = 32;
constexpr int kRetryIconGap = 8;
constexpr double kPlaceholderAspect = 0.98;
constexpr auto kFanoutDuration = std::chrono::milliseconds(210);

}  // namespace

// --- Placeholder grid. ---

AlbumMediaPlaceholderGrid::AlbumMediaPlaceholderGrid() {
  set_name("album-media-placeholder-grid");
}

// Only stores the values: the column count is worked out at draw time, from the width the grid
// really has then.
void AlbumMediaPlaceholderGrid::update(std::int64_t itemCount, const GalleryPreferences& preferences, double topInset) {
  itemCount_ = itemCount;
  preferences_ = preferences;
  topInset_ = topInset;
  queue_draw();
}

int AlbumMediaPlaceholderGrid::columnsForWidth(double width) const {
  std::optional<int> fixed;
  // A stored column count below 1 counts as not set, so the automatic column size decides instead.
  if (preferences_.columns && *preferences_.columns >= 1) fixed = static_cast<int>(*preferences_.columns);
  return resolvedColumns(fixed, preferences_.autoColumnSize, width);
}

bool AlbumMediaPlaceholderGrid::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const int columns = std::max(1, columnsForWidth(width));
  // Neighbouring cells are one pixel apart, so three columns have two gaps: a width of 302 gives
  // cells of (302 - 2) / 3 = 100, about 102 high.
  const double cellWidth = (width - (columns - 1)) / columns;
  const double cellHeight = cellWidth / kPlaceholderAspect;
  if (cellWidth <= 0 || cellHeight <= 0) return true;
  Gdk::RGBA ink = get_style_context()->get_color(get_state_flags());
  // The theme's text colour at 7 % keeps the cells faint on light and dark backgrounds alike.
  cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), 0.07);
  // The grid does not scroll: only the rows inside the window are drawn.
  const std::int64_t rows = (itemCount_ + columns - 1) / columns;
  // The extra row covers one cut off at the bottom edge. With 7 items in 3 columns there are 3
  // rows; 550 pixels below the inset have room for ceil(550 / 103) + 1 = 7, so the smaller number,
  // 3, is drawn. An inset well beyond the height gives zero or less, and the loop draws nothing.
  const auto visibleRows =
      std::min<std::int64_t>(rows, static_cast<std::int64_t>(std::ceil((height - topInset_) / (cellHeight + 1))) + 1);
  for (std::int64_t row = 0; row < visibleRows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Ends only the last row early: with 7 items in 3 columns, row 2 gets a single cell.
      if (row * columns + column >= itemCount_) break;
      cr->rectangle(column * (cellWidth + 1), topInset_ + row * (cellHeight + 1), cellWidth, cellHeight);
    }
  }
  cr->fill();
  return true;
}

// --- The view. ---

AlbumViewContent::AlbumViewContent(AlbumViewContentServices services, AlbumViewContentInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      inputs_(std::move(inputs)),
      fanoutController_(*this, kFanoutDuration, curves::easeOutCubic),
      fanout_(fanoutController_) {
  set_name("album-view-content");
  auto token = life_.token();
  AlbumListingModel::Services modelServices{
      .library = services_.library,
      .settings = services_.settings,
      .afterFrame =
          [this, token](std::function<void()> action) {
            // The token is tested before anything of the view is touched, as the model may ask for
            // a frame step after the view has gone.
            if (!token) return;
            // The lambda captures nothing and takes its state as parameters, because these are
            // kept in the coroutine's frame while captures would die with the lambda object at the
            // first suspension.
            tasks_.start(
                [](AlbumViewContent* self, std::function<void()> action) -> Task<void> {
                  co_await afterFrame(*self);
                  action();
                }(this, std::move(action)),
                "Album view frame step failed");
          },
      .fanout = {.atStart = [this] { return fanoutController_.value() == 0 && !fanoutController_.isAnimating(); },
                 .runForward =
                     [this] {
                       // Going back to 0 first makes each run play from the beginning, even if an
                       // earlier one was under way or finished.
                       fanoutController_.setValue(0);
                       fanoutController_.forward();
                     },
                 .reset =
                     [this] {
                       fanoutController_.stop();
                       fanoutController_.setValue(0);
                     }},
      .pace = services_.pace,
      .offThread = [](std::function<void()> job) -> Task<void> { co_await onWorker(std::move(job)); },
  };
  model_ = std::make_unique<AlbumListingModel>(std::move(modelServices), inputs_.album, layoutWidth());
  modelChanged_ = model_->signal_changed().connect([this] { scheduleSync(); });
  settingsChanged_ = services_.settings.signal_changed().connect([this] { scheduleSync(); });
  if (services_.albums) albumsChanged_ = services_.albums->signal_changed().connect([this] { scheduleSync(); });
  // The first pass runs directly, so the view has a body as soon as it is constructed; the width
  // is corrected once GTK allocates one.
  sync();
}

AlbumViewContent::~AlbumViewContent() {
  // Revoked before the teardown below, so that callbacks holding the token stop at their check.
  life_.revoke();
  modelChanged_.disconnect();
  settingsChanged_.disconnect();
  albumsChanged_.disconnect();
  idle_.disconnect();
  if (tick_ != 0) remove_tick_callback(tick_);
  model_->close();
  clearBody();
  // Dropped here rather than with the other members, while the animation controller that its
  // callbacks use still exists.
  model_.reset();
}

void AlbumViewContent::setTileActions(AlbumViewTileActions actions) {
  tileActions_ = std::move(actions);
  scheduleSync();
}

void AlbumViewContent::setInputs(AlbumViewContentInputs inputs) {
  inputs_ = std::move(inputs);
  // The model learns of the album at once, while the inset and source rectangle are read from
  // inputs_ in the next pass.
  model_->setAlbum(inputs_.album);
  scheduleSync();
}

double AlbumViewContent::layoutWidth() const {
  const int width = get_allocated_width();
  // GTK reports a width of 1 before the first allocation, so that value means unknown and the
  // window's width stands in. Without a window the answer is 1, never 0.
  if (width > 1) return width;
  if (auto* toplevel = const_cast<AlbumViewContent*>(this)->get_toplevel(); toplevel && toplevel->get_is_toplevel())
    return std::max(1, toplevel->get_allocated_width());
  return 1;
}

void AlbumViewContent::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Height changes need no pass, as only the width goes into the layout. The pass is deferred
  // because swapping children in the middle of an allocation would disturb it.
  if (allocation.get_width() != width_) {
    width_ = allocation.get_width();
    scheduleSync();
  }
}

bool AlbumViewContent::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Every body state stands on the page's own background, tinted: black
  // at 24 % in dark themes, the primary colour at 3 % otherwise.
  // One fill of the blended colour rather than two over the whole window.
  const Color background = themeColor(*this, "lumarex_background", Color(0xFFFFFFFF));
  const bool dark = themeIsDark(*this);
  const Color tint = dark ? Color(0xFF000000).withOpacity(0.24)
                          : themeColor(*this, "lumarex_primary", Color(0xFF000000)).withOpacity(0.03);
  setSourceColor(cr, alphaBlend(tint, background));
  cr->paint();
  return Gtk::Box::on_draw(cr);
}

void AlbumViewContent::on_unmap() {
  Gtk::Box::on_unmap();
  // A pending frame tick never comes while unmapped.
  if (tick_ != 0) {
    remove_tick_callback(tick_);
    tick_ = 0;
    syncPending_ = false;
    // The base call above has already cleared the mapped state, so this takes the idle path and
    // the waiting change is not lost.
    scheduleSync();
  }
}

// Any number of calls before the next pass lead to one pass. A mapped view waits for the frame
// clock; an unmapped one gets no frames and uses an idle handler.
void AlbumViewContent::scheduleSync() {
  if (syncPending_) return;
  syncPending_ = true;
  if (get_mapped()) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      // Cleared before sync, which would otherwise remove the very callback that is running.
      tick_ = 0;
      sync();
      return false;
    });
  } else {
    idle_ = Glib::signal_idle().connect([this] {
      sync();
      return false;
    });
  }
}

// For callers that cannot wait for a frame; a pass already scheduled is cancelled by sync and does
// not run a second time.
void AlbumViewContent::syncNow() {
  sync();
}

void AlbumViewContent::sync() {
  // Cleared first, so a change signalled while the model syncs below schedules a new pass instead
  // of being swallowed.
  syncPending_ = false;
  idle_.disconnect();
  if (tick_ != 0) {
    remove_tick_callback(tick_);
    tick_ = 0;
  }
  ++syncs_;
  // The width must reach the model before it syncs, and the body is read only afterwards, so that
  // it matches the new state.
  model_->setLayoutWidth(layoutWidth());
  model_->sync();
  show(model_->body());
}

// Only detaches the children: the body widgets belong to the view's unique pointers, and removal
// does not delete them.
void AlbumViewContent::clearBody() {
  for (Gtk::Widget* child : get_children()) remove(*child);
}

void AlbumViewContent::show(AlbumViewBody body) {
  // Before the first call shown_ does not describe anything on screen, so bodyBuilt_ forces that
  // first build even if the values happen to match.
  const bool changed = !bodyBuilt_ || body != shown_;
  shown_ = body;
  bodyBuilt_ = true;
  if (changed) clearBody();
  switch (body) {
    case AlbumViewBody::error:
      if (changed) {
        // Each state other than the browser drops it, so browser_ is set exactly while the browser
        // is the body shown. The browser case relies on this to choose between building and
        // updating.
        browser_.reset();
        pack_start(buildError(), true, true);
      }
      break;
    case AlbumViewBody::placeholder:
      if (changed) {
        browser_.reset();
        placeholder_ = std::make_unique<AlbumMediaPlaceholderGrid>();
        pack_start(*placeholder_, true, true);
      }
      // Runs on each pass, not just after a change of body, since the item count, preferences and
      // inset can change while the placeholder stays.
      placeholder_->update(model_->album().itemCount, services_.settings.albumPreferencesForWidth(layoutWidth()),
                           inputs_.topInset);
      break;
    case AlbumViewBody::spinner:
      if (changed) {
        browser_.reset();
        spinnerBox_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        spinnerBox_->set_name("album-media-loading");
        spinner_ = std::make_unique<Gtk::Spinner>();
        spinner_->set_name("album-media-spinner");
        spinner_->set_size_request(32, 32);
        spinner_->set_halign(Gtk::ALIGN_CENTER);
        spinner_->set_valign(Gtk::ALIGN_CENTER);
        spinnerBox_->set_margin_top(static_cast<int>(inputs_.topInset));
        spinnerBox_->pack_start(*spinner_, true, true);
        spinner_->start();
        pack_start(*spinnerBox_, true, true);
      }
      break;
    case AlbumViewBody::browser:
      if (!browser_) {
        browser_ = std::make_unique<AlbumMediaBrowser>(services_.browser, browserInputs());
        browser_->setInsets(inputs_.topInset, 0);
        pack_start(*browser_, true, true);
      } else {
        // The existing browser is updated in place, so a pass for a changed selection or setting
        // does not rebuild the whole widget.
        browser_->update(browserInputs());
        browser_->setInsets(inputs_.topInset, 0);
      }
      break;
  }
  // Newly packed widgets start out hidden in GTK 3; an unchanged body is already visible.
  if (changed) show_all_children();
}

AlbumMediaBrowserInputs AlbumViewContent::browserInputs() {
  AlbumMediaBrowserInputs in;
  in.items = model_->sortedItems();
  in.preferences = services_.settings.albumPreferencesForWidth(layoutWidth());
  // Left unset when the preferences fix no column count.
  if (in.preferences.columns) in.columns = static_cast<int>(*in.preferences.columns);
  const AppLocalizations& texts = catalogueOf(services_.scope);
  in.emptyTitle = texts.emptyAlbumMediaTitle();
  in.emptyDescription = texts.emptyAlbumMediaDescription();
  in.selectionMode = model_->selectionMode();
  in.selectedIds = model_->selectedIds();
  // Passes the address of the view's own member, so the browser must not use it beyond the view's
  // life.
  in.fanoutAnimation = &fanout_;
  in.onOpen = tileActions_.onOpen;
  in.onLongPress = tileActions_.onContextMenu;
  in.onToggleSelection = tileActions_.onToggleSelection;
  in.sourceRect = inputs_.sourceRect;
  return in;
}

// The outer box is owned by error_, which keeps the returned reference valid until the next build;
// the inner widgets are managed and go with their containers.
Gtk::Widget& AlbumViewContent::buildError() {
  error_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  error_->set_name("album-open-failed");
  auto* panel = Gtk::make_managed<MaxWidthBox>(kErrorMaxWidth);
  panel->set_name("album-open-failed-panel");
  panel->set_halign(Gtk::ALIGN_CENTER);
  panel->set_valign(Gtk::ALIGN_CENTER);
  panel->set_spacing(12);
  panel->set_border_width(kErrorPadding);
  panel->set_margin_top(static_cast<int>(inputs_.topInset));
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("image-missing-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(40);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_name("album-open-failed-title");
  auto* text = Gtk::make_managed<Gtk::Label>();
  text->set_name("album-open-failed-text");
  for (Gtk::Label* label : {title, text}) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_justify(Gtk::JUSTIFY_CENTER);
  }
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  // An attribute without explicit indices spans the whole text, so the title stays bold whatever
  // its length in another language.
  bold.insert(weight);
  title->set_attributes(bold);
  // The text is given as a function that looks up the catalogue when called, not as a fixed
  // string.
  bindLabel(services_.scope, *title, [this] { return catalogueOf(services_.scope).albumOpenFailedTitle(); });
  bindLabel(services_.scope, *text, [this] { return catalogueOf(services_.scope).albumOpenFailedDescription(); });
  auto* retry = Gtk::make_managed<BaseButton>(
      services_.scope, [this] { return catalogueOf(services_.scope).retryAction(); }, BaseButtonTone::primary,
      [this] { model_->retry(); }, "view-refresh-symbolic");
  retry->set_name("album-open-retry");
  // The icon keeps a gap from the label.
  if (Gtk::Widget* image = retry->get_image()) image->set_margin_end(kRetryIconGap);
  retry->set_halign(Gtk::ALIGN_CENTER);
  panel->pack_start(*icon, false, false);
  panel->pack_start(*title, false, false);
  panel->pack_start(*text, false, false);
  panel->pack_start(*retry, false, false);
  error_->pack_start(*panel, true, true);
  return *error_;
}

}  // namespace lumarex::ui
