/*
 * Shows a modal progress dialog while a bulk operation runs. runWithProgress shares one
 * BulkProgress between the operation, which reports counts into it, and the panel, which listens
 * and passes them to the bar and the count line. The bar draws a filled share, or a travelling
 * segment animated by a frame tick. The dialog is removed when the operation ends, whether it
 * succeeds or throws.
 */
#include "ui/views/album/bulk_progress_dialog.hpp"

#include <gdkmm/frameclock.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "core/async.hpp"
#include "ui/components/base_dialog.hpp"
#include "ui/components/catalogue.hpp"
#include "ui/components/component_styles.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {

namespace {

constexpr int kCountGap = 10;
// The travelling segment of an unknown total: its share of the track and
// the time of one pass.
constexpr double kSegmentShare = 0.3;
constexpr double kPassSeconds = 1.4;

// The dialog route's view: the panel inside the shared dialog frame, without
// buttons (not even the frame's close button).
class BulkProgressDialog : public Gtk::Box {
 public:
  BulkProgressDialog(NavigatorKey key, LocaleScope& scope, std::string title, std::shared_ptr<BulkProgress> progress)
      : panel_(scope, std::move(progress)),
        dialog_(
            std::move(key), scope, [title = std::move(title)] { return title; }, panel_) {
    set_name("bulk-progress-dialog");
    // Hidden and also kept out of show_all, which would otherwise bring the button back.
    dialog_.closeButton().hide();
    dialog_.closeButton().set_no_show_all(true);
    pack_start(dialog_, true, true);
    show();
  }

 private:
  // Must stay declared before dialog_, whose constructor is given this panel.
  BulkProgressPanel panel_;
  BaseDialog dialog_;
};

}  // namespace

void BulkProgress::set(std::size_t newDone, std::size_t newTotal) {
  // A repeated report emits nothing and so causes no redraw.
  if (newDone == done && newTotal == total) return;
  done = newDone;
  total = newTotal;
  changed.emit();
}

// --- The bar. ---

BulkProgressBar::BulkProgressBar() {
  set_name("bulk-progress-bar");
  set_size_request(-1, kHeight);
  set_hexpand(true);
}

BulkProgressBar::~BulkProgressBar() {
  // The callback captures this, so it must not outlive the bar.
  if (tick_ != 0) remove_tick_callback(tick_);
}

// A total of zero gives 0 instead of a division by zero, and the clamp holds a count that
// overshoots: 5 of 4 gives 1.0.
double BulkProgressBar::fraction() const {
  if (total_ == 0) return 0;
  return std::clamp(static_cast<double>(done_) / static_cast<double>(total_), 0.0, 1.0);
}

void BulkProgressBar::setValue(std::size_t done, std::size_t total) {
  done_ = done;
  total_ = total;
  // A new total can switch between the segment and the filled share, so the tick may have to start
  // or stop.
  updateTick();
  queue_draw();
}

void BulkProgressBar::on_map() {
  Gtk::DrawingArea::on_map();
  // Comes after the base call, which marks the widget as mapped; before it updateTick would see an
  // unmapped bar.
  updateTick();
}

void BulkProgressBar::on_unmap() {
  // Removed directly, because the widget still counts as mapped until the base call and updateTick
  // could keep the tick.
  if (tick_ != 0) remove_tick_callback(tick_);
  tick_ = 0;
  Gtk::DrawingArea::on_unmap();
}

// Keeps a tick only while the segment travels on a mapped bar, so a hidden or filled bar costs no
// frames. A tick_ of 0 means none is registered, which prevents a second one.
void BulkProgressBar::updateTick() {
  const bool wanted = indeterminate() && get_mapped();
  if (wanted && tick_ == 0) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      // Frame time is in microseconds. Taking the phase from the clock keeps the speed independent
      // of the frame rate: at 3.5 s the remainder is 0.7 of 1.4 s, so the phase is 0.5.
      const double seconds = static_cast<double>(clock->get_frame_time()) / 1e6;
      phase_ = std::fmod(seconds, kPassSeconds) / kPassSeconds;
      queue_draw();
      return true;
    });
  } else if (!wanted && tick_ != 0) {
    remove_tick_callback(tick_);
    tick_ = 0;
  }
}

bool BulkProgressBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = std::min<double>(get_allocated_height(), kHeight);
  const double top = (get_allocated_height() - height) / 2;
  const double radius = height / 2;
  auto pill = [&](double left, double right) {
    // Below this width the two round ends would overlap, so the shape is widened to a full circle.
    if (right - left < height) right = left + height;
    cr->begin_new_sub_path();
    cr->arc(left + radius, top + radius, radius, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
    cr->arc(right - radius, top + radius, radius, -std::numbers::pi / 2, std::numbers::pi / 2);
    cr->close_path();
  };
  const Color primary = themeColor(*this, "lumarex_primary");
  setSourceColor(cr, primary.withOpacity(0.2));
  pill(0, width);
  cr->fill();
  // Clips to the track, so the segment can slide in and out past its ends.
  cr->save();
  pill(0, width);
  cr->clip();
  setSourceColor(cr, primary);
  if (indeterminate()) {
    const double segment = width * kSegmentShare;
    // On a track 200 wide the segment is 60: its left edge goes from -60 at phase 0 through 70 at
    // 0.5 towards 200, fully hidden at both ends.
    const double left = -segment + phase_ * (width + segment);
    pill(left, left + segment);
    cr->fill();
  } else if (done_ > 0) {
    pill(0, width * fraction());
    cr->fill();
  }
  cr->restore();
  return true;
}

// --- The panel. ---

BulkProgressPanel::BulkProgressPanel(LocaleScope& scope, std::shared_ptr<BulkProgress> progress)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kCountGap), scope_(scope), progress_(std::move(progress)) {
  set_name("bulk-progress-panel");
  count_.set_name("bulk-progress-count");
  count_.set_xalign(0.0f);
  count_.set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(bar_, false, false);
  pack_start(count_, false, false);
  changed_ = progress_->changed.connect([this] { follow(); });
  // The count is worded by the catalogue, so a language change has to rewrite it too.
  language_ = scope_.signal_changed().connect([this] { follow(); });
  follow();
  show_all();
}

// Both slots capture this, and the progress and the scope may outlive the panel.
BulkProgressPanel::~BulkProgressPanel() {
  changed_.disconnect();
  language_.disconnect();
}

void BulkProgressPanel::follow() {
  bar_.setValue(progress_->done, progress_->total);
  count_.set_text(catalogueOf(scope_).bulkProgressCount(static_cast<std::int64_t>(progress_->done),
                                                        static_cast<std::int64_t>(progress_->total)));
}

// --- Running an operation behind it. ---

Task<MediaBulkOutcome> runWithProgress(NavigatorKey key, LocaleScope& scope, std::string title, std::size_t total,
                                       MediaSelectionPrompts::BulkOperation operation) {
  auto progress = std::make_shared<BulkProgress>();
  // Set directly, as nobody listens yet; the panel reads it when it is built.
  progress->total = total;
  // The dialog's route while it is on the stack; cleared when it goes.
  auto route = std::make_shared<Route*>(nullptr);
  if (Navigator* navigator = key.navigator()) {
    RouteConfig config;
    config.kind = RouteKind::dialog;
    // Together with the refusing will-pop handler below, this keeps the user from closing the
    // dialog while the operation runs.
    config.dismissible = false;
    config.build = [key, &scope, title, progress, route](Route& r) -> std::unique_ptr<Gtk::Widget> {
      r.setWillPop([] { return false; });
      *route = &r;
      return std::make_unique<BulkProgressDialog>(key, scope, title, progress);
    };
    // Waits for the route to close, then clears the shared pointer so that close does not use a
    // route that is gone. The task and pointer are passed as parameters because those live in the
    // coroutine frame, while captures would die with the temporary lambda.
    spawn(
        [](Task<RouteResult> closed, std::shared_ptr<Route*> route) -> Task<void> {
          co_await std::move(closed);
          *route = nullptr;
        }(navigator->push(std::move(config)), route),
        "Progress dialog ended");
  }
  // Does nothing when the dialog was never built, has already gone or has lost its navigator.
  auto close = [&key, route] {
    Navigator* navigator = key.navigator();
    Route* shown = std::exchange(*route, nullptr);
    if (navigator != nullptr && shown != nullptr && navigator->contains(shown)) navigator->removeRoute(*shown);
  };
  std::exception_ptr error;
  MediaBulkOutcome outcome;
  try {
    // The callback shares ownership of the progress, so it stays valid for as long as the
    // operation keeps it.
    outcome = co_await operation([progress](std::size_t done, std::size_t all) { progress->set(done, all); });
  } catch (...) {
    // Held until the dialog has been removed, then rethrown to the caller.
    error = std::current_exception();
  }
  close();
  if (error) std::rethrow_exception(error);
  co_return outcome;
}

}  // namespace lumarex::ui
