/*
 * Dims the app and draws a card with a message while downloads run. Each progress change reaches
 * handleChanged(), which arms a one-shot timer instead of switching the scrim at once. The timer
 * reads the number of downloads again before it calls setShowing(), so a short download shows
 * nothing and a short gap between two does not make the scrim flicker.
 */
#include "ui/app/download_overlay/media_download_overlay.hpp"

#include <pangomm/layout.h>

#include <cmath>

#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  // Without a new sub-path, cairo would draw a line from any current point to the first arc. The
  // arcs run clockwise from the top right corner, and cairo joins them with the straight sides.
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace

MediaDownloadOverlay::Scrim::Scrim(LocaleScope& scope) : scope_(scope) {
  set_name("MediaDownloadScrim");
  // The message is read while drawing, so a change of language needs only a redraw.
  scope_.signal_changed().connect([this] { queue_draw(); });
}

bool MediaDownloadOverlay::Scrim::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  cr->set_source_rgba(0, 0, 0, 0.28);
  cr->paint();

  auto layout = create_pango_layout(catalogueOf(scope_).mediaDownloadingMessage());
  Pango::FontDescription font = get_style_context()->get_font();
  font.set_weight(Pango::WEIGHT_SEMIBOLD);
  layout->set_font_description(font);
  int textWidth = 0;
  int textHeight = 0;
  layout->get_pixel_size(textWidth, textHeight);
  constexpr double kIndicator = 18;
  constexpr double kGap = 14;
  // A text of 120 by 17 pixels gives a card of 24+18+14+120+24 = 200 by 20+18+20 = 58. In a 1000
  // by 700 window it starts at 400, 321.
  const double cardWidth = 24 + kIndicator + kGap + textWidth + 24;
  const double cardHeight = 20 + std::max<double>(kIndicator, textHeight) + 20;
  const double left = std::round((width - cardWidth) / 2);
  const double top = std::round((height - cardHeight) / 2);

  // White stays in force when the theme defines no such colour.
  Gdk::RGBA surface("#ffffff");
  get_style_context()->lookup_color("lumarex_surface", surface);
  // The half-pixel inset puts the one-pixel border on whole pixels, which keeps its straight sides
  // sharp.
  roundedRectangle(cr, left + 0.5, top + 0.5, cardWidth - 1, cardHeight - 1, 18);
  cr->set_source_rgba(surface.get_red(), surface.get_green(), surface.get_blue(), 0.62);
  cr->fill_preserve();
  cr->set_source_rgba(1, 1, 1, 0.12);
  cr->set_line_width(1);
  cr->stroke();

  const Gdk::RGBA ink = get_style_context()->get_color();
  const double cx = left + 24 + kIndicator / 2;
  const double cy = top + cardHeight / 2;
  cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha());
  cr->set_line_width(2);
  // Three quarters of a circle; radius 8 plus half the line width of 2 just fills the indicator's
  // 18 pixels.
  cr->arc(cx, cy, kIndicator / 2 - 1, 0, 1.5 * M_PI);
  cr->stroke();
  cr->move_to(left + 24 + kIndicator + kGap, top + (cardHeight - textHeight) / 2);
  layout->show_in_cairo_context(cr);
  return true;
}

MediaDownloadOverlay::MediaDownloadOverlay(Gtk::Widget& child, MediaDownloadProgress* progress, Timers& timers,
                                           LocaleScope& scope)
    : progress_(progress), timers_(timers), scrim_(scope) {
  set_name("MediaDownloadOverlay");
  add(child);
  child.show();
  // Keeps a show_all() further up the widget tree from revealing the scrim before a download calls
  // for it.
  scrim_.set_no_show_all(true);
  add_overlay(scrim_);
  // The app below keeps every pointer event, also while the scrim shows.
  set_overlay_pass_through(scrim_, true);
  if (progress_ != nullptr) {
    changed_ = progress_->signal_changed().connect(sigc::mem_fun(*this, &MediaDownloadOverlay::handleChanged));
    // Downloads already running at this point may send no further change, so the state is read
    // once here.
    handleChanged();
  }
}

MediaDownloadOverlay::~MediaDownloadOverlay() {
  changed_.disconnect();
  showTimer_.cancel();
  hideTimer_.cancel();
}

void MediaDownloadOverlay::handleChanged() {
  // Each change starts the wait again: with changes at 0 and 300 ms and downloads still running,
  // the scrim comes at 700 ms.
  showTimer_.cancel();
  const bool downloading = progress_ != nullptr && progress_->downloadsInFlight() > 0;
  if (showing_) {
    // A hide timer that is already running is kept, not restarted. If the count drops to zero at
    // 1000 ms and a download starts at 1200 ms, the timer finds it at 1500 ms and the scrim stays.
    if (!downloading && !hideTimer_.active()) {
      hideTimer_ = timers_.once(kHideDelay, [this] {
        if (progress_ == nullptr || progress_->downloadsInFlight() == 0) setShowing(false);
      });
    }
    return;
  }
  if (downloading) {
    showTimer_ = timers_.once(kShowDelay, [this] {
      if (progress_ != nullptr && progress_->downloadsInFlight() > 0) setShowing(true);
    });
  }
}

void MediaDownloadOverlay::setShowing(bool showing) {
  showing_ = showing;
  scrim_.set_visible(showing);
}

}  // namespace lumarex::ui
