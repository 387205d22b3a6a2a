/*
 * Draws a theme icon that turns while the widget is mapped. Mapping adds a tick callback, and
 * unmapping or destruction removes it. Each tick stores the current fraction of a turn and queues
 * a redraw; on_draw applies that fraction to a recoloured glyph kept between frames.
 */
#include "ui/features/sync_status/spinning_sync_icon.hpp"

#include <gdkmm/general.h>
#include <gtkmm/icontheme.h>

#include <cmath>
#include <numbers>

#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

SpinningSyncIcon::SpinningSyncIcon(int size) : size_(size) {
  set_name("spinning-sync-icon");
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

SpinningSyncIcon::~SpinningSyncIcon() {
  // The tick callback holds a bare pointer to this object, so it must be removed before the object
  // goes.
  stop();
}

void SpinningSyncIcon::on_map() {
  Gtk::DrawingArea::on_map();
  if (tick_ == 0) {
    // A new showing starts a new turn.
    start_ = -1;
    turn_ = 0;
    tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &SpinningSyncIcon::onTick, this, nullptr);
  }
}

void SpinningSyncIcon::on_unmap() {
  stop();
  Gtk::DrawingArea::on_unmap();
}

void SpinningSyncIcon::stop() {
  if (tick_ != 0) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tick_);
  // Zero means that no callback is installed, which makes a repeated stop harmless and lets the
  // next mapping add one.
  tick_ = 0;
}

gboolean SpinningSyncIcon::onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<SpinningSyncIcon*>(data);
  const std::int64_t now = gdk_frame_clock_get_frame_time(clock);
  // The first tick sets the origin, so the turn starts at 0. Frame times are in microseconds.
  if (self->start_ < 0) self->start_ = now;
  const double seconds = static_cast<double>(now - self->start_) / 1e6;
  // Whole turns are dropped: 2.25 turns leave 0.25.
  self->turn_ = std::fmod(seconds / kTurnSeconds, 1.0);
  self->queue_draw();
  return G_SOURCE_CONTINUE;
}

bool SpinningSyncIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Color color = themeColor(*this, "lumarex_primary");
  const int scale = get_scale_factor();
  // The icon is looked up again only when there is no glyph or the theme colour has changed.
  if (!glyph_ || glyphColor_ != color) {
    glyph_.reset();
    glyphColor_ = color;
    auto info = Gtk::IconTheme::get_default()->lookup_icon("emblem-synchronizing-symbolic", size_ * scale,
                                                           Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (info) {
      bool wasSymbolic = false;
      glyph_ = info.load_symbolic(toRgba(color), Gdk::RGBA(), Gdk::RGBA(), Gdk::RGBA(), wasSymbolic);
    }
  }
  if (!glyph_) return true;
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->translate(w / 2, h / 2);
  // Counter-clockwise: a negative angle in Cairo's downward y.
  cr->rotate(-turn_ * 2 * std::numbers::pi);
  // The glyph was loaded at device resolution. At scale 2 a size of 16 gives 32 pixels, which are
  // shrunk back to 16 units and stay sharp.
  cr->scale(1.0 / scale, 1.0 / scale);
  // The origin is now the widget's centre, so offsetting by half the glyph makes it spin about its
  // own middle.
  Gdk::Cairo::set_source_pixbuf(cr, glyph_, -glyph_->get_width() / 2.0, -glyph_->get_height() / 2.0);
  cr->paint();
  return true;
}

}  // namespace lumarex::ui
