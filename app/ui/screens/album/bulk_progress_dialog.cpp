#include "ui/screens/album/bulk_progress_dialog.hpp"

#include <gdkmm/frameclock.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

#include "core/async.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr int kCountGap = 10;
// Wide enough that the bar reads as a bar, whatever the title's length.
constexpr int kPanelWidth = 280;
// The travelling segment of an unknown total: its share of the track and
// the time of one pass.
constexpr double kSegmentShare = 0.3;
constexpr double kPassSeconds = 1.4;

// The dialog frame's drop shadow (0 16px 40px, black at 28%). The toolkit
// blurs a CSS shadow of that size on every full paint of the frame, which
// costs more than the rest of the window together; a Gaussian blur of a
// rectangle is the product of two edge profiles, so the mask is computed
// directly, once per size.
constexpr double kShadowOffsetY = 16;
constexpr double kShadowSigma = 20;  // half the blur length
constexpr double kShadowAlpha = 0.28;
constexpr int kShadowExtent = 60;  // three sigmas: nothing visible beyond

// The share of a blurred interval [0, length] at x.
double blurredSpan(double x, double length) {
  const double scale = 1.0 / (kShadowSigma * std::numbers::sqrt2);
  return 0.5 * (std::erf(x * scale) - std::erf((x - length) * scale));
}

Cairo::RefPtr<Cairo::ImageSurface> shadowMask(int width, int height) {
  const int w = width + 2 * kShadowExtent;
  const int h = height + 2 * kShadowExtent;
  auto mask = Cairo::ImageSurface::create(Cairo::FORMAT_A8, w, h);
  std::vector<double> columns(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) columns[x] = blurredSpan(x + 0.5 - kShadowExtent, width);
  mask->flush();
  unsigned char* data = mask->get_data();
  const int stride = mask->get_stride();
  for (int y = 0; y < h; ++y) {
    const double row = blurredSpan(y + 0.5 - kShadowExtent, height) * 255.0;
    unsigned char* line = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < w; ++x) line[x] = static_cast<unsigned char>(std::lround(row * columns[x]));
  }
  mask->mark_dirty();
  return mask;
}

const Glib::RefPtr<Gtk::CssProvider>& noCssShadow() {
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".lumarex-base-dialog { box-shadow: none; }");
    return css;
  }();
  return provider;
}

// The dialog route's view: the panel inside the shared dialog frame, without
// buttons (not even the frame's close button), over a shadow of its own.
class BulkProgressDialog : public Gtk::Box {
 public:
  BulkProgressDialog(NavigatorKey key, LocaleScope& scope, std::string title, std::shared_ptr<BulkProgress> progress)
      : panel_(scope, std::move(progress)),
        dialog_(
            std::move(key), scope, [title = std::move(title)] { return title; }, panel_) {
    set_name("bulk-progress-dialog");
    dialog_.closeButton().hide();
    dialog_.closeButton().set_no_show_all(true);
    dialog_.get_style_context()->add_provider(noCssShadow(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    pack_start(dialog_, true, true);
    show();
  }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::Box::on_size_allocate(allocation);
    const Gtk::Allocation box = dialog_.get_allocation();
    Gtk::Allocation shadow(box.get_x() - kShadowExtent, box.get_y() + static_cast<int>(kShadowOffsetY) - kShadowExtent,
                           box.get_width() + 2 * kShadowExtent, box.get_height() + 2 * kShadowExtent);
    Gtk::Allocation clip = get_clip();
    clip.join(shadow);
    set_clip(clip);
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const Gtk::Allocation self = get_allocation();
    const Gtk::Allocation box = dialog_.get_allocation();
    const int width = box.get_width();
    const int height = box.get_height();
    if (width > 0 && height > 0) {
      if (!shadow_ || shadowWidth_ != width || shadowHeight_ != height) {
        shadow_ = shadowMask(width, height);
        shadowWidth_ = width;
        shadowHeight_ = height;
      }
      const double x = box.get_x() - self.get_x();
      const double y = box.get_y() - self.get_y();
      cr->save();
      // Only outside the frame, as a CSS shadow.
      cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
      cr->rectangle(x - kShadowExtent, y + kShadowOffsetY - kShadowExtent, width + 2 * kShadowExtent,
                    height + 2 * kShadowExtent);
      cr->rectangle(x, y, width, height);
      cr->clip();
      cr->set_source_rgba(0, 0, 0, kShadowAlpha);
      cr->mask(shadow_, x - kShadowExtent, y + kShadowOffsetY - kShadowExtent);
      cr->restore();
    }
    return Gtk::Box::on_draw(cr);
  }

 private:
  BulkProgressPanel panel_;
  BaseDialog dialog_;
  Cairo::RefPtr<Cairo::ImageSurface> shadow_;
  int shadowWidth_ = 0;
  int shadowHeight_ = 0;
};

}  // namespace

void BulkProgress::set(std::size_t newDone, std::size_t newTotal) {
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
  if (tick_ != 0) remove_tick_callback(tick_);
}

double BulkProgressBar::fraction() const {
  if (total_ == 0) return 0;
  return std::clamp(static_cast<double>(done_) / static_cast<double>(total_), 0.0, 1.0);
}

void BulkProgressBar::setValue(std::size_t done, std::size_t total) {
  done_ = done;
  total_ = total;
  updateTick();
  queue_draw();
}

void BulkProgressBar::on_map() {
  Gtk::DrawingArea::on_map();
  updateTick();
}

void BulkProgressBar::on_unmap() {
  if (tick_ != 0) remove_tick_callback(tick_);
  tick_ = 0;
  Gtk::DrawingArea::on_unmap();
}

void BulkProgressBar::updateTick() {
  const bool wanted = indeterminate() && get_mapped();
  if (wanted && tick_ == 0) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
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
  cr->save();
  pill(0, width);
  cr->clip();
  setSourceColor(cr, primary);
  if (indeterminate()) {
    const double segment = width * kSegmentShare;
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
  set_size_request(kPanelWidth, -1);
  count_.set_name("bulk-progress-count");
  count_.set_xalign(0.0f);
  count_.set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(bar_, false, false);
  pack_start(count_, false, false);
  changed_ = progress_->changed.connect([this] { follow(); });
  language_ = scope_.signal_changed().connect([this] { follow(); });
  follow();
  show_all();
}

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
  progress->total = total;
  // The dialog's route while it is on the stack; cleared when it goes.
  auto route = std::make_shared<Route*>(nullptr);
  if (Navigator* navigator = key.navigator()) {
    RouteConfig config;
    config.kind = RouteKind::dialog;
    config.dismissible = false;
    config.build = [key, &scope, title, progress, route](Route& r) -> std::unique_ptr<Gtk::Widget> {
      r.setWillPop([] { return false; });
      *route = &r;
      return std::make_unique<BulkProgressDialog>(key, scope, title, progress);
    };
    spawn(
        [](Task<RouteResult> closed, std::shared_ptr<Route*> route) -> Task<void> {
          co_await std::move(closed);
          *route = nullptr;
        }(navigator->push(std::move(config)), route),
        "Progress dialog ended");
  }
  auto close = [&key, route] {
    Navigator* navigator = key.navigator();
    Route* shown = std::exchange(*route, nullptr);
    if (navigator != nullptr && shown != nullptr && navigator->contains(shown)) navigator->removeRoute(*shown);
  };
  std::exception_ptr error;
  MediaBulkOutcome outcome;
  try {
    outcome = co_await operation([progress](std::size_t done, std::size_t all) { progress->set(done, all); });
  } catch (...) {
    error = std::current_exception();
  }
  // The last count gets a frame of its own: the operation's closing work and
  // the work of taking the dialog away never land in the same frame.
  if (Navigator* navigator = key.navigator(); navigator != nullptr && *route != nullptr && navigator->contains(*route))
    if (Gtk::Widget* view = (*route)->view()) co_await afterFrame(*view);
  close();
  if (error) std::rethrow_exception(error);
  co_return outcome;
}

}  // namespace lumarex::ui
