#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>

#include "themes/color.hpp"

namespace lumarex::ui {

// The sync icon in the theme's primary colour, turning counter-clockwise
// once every 2 s while it is shown. The animation starts when the icon is
// mapped and ends when it is unmapped or destroyed.
class SpinningSyncIcon : public Gtk::DrawingArea {
 public:
  static constexpr double kTurnSeconds = 2.0;

  explicit SpinningSyncIcon(int size = 20);
  ~SpinningSyncIcon() override;

  bool animating() const { return tick_ != 0; }
  // The angle turned so far, 0 up to 1, counter-clockwise.
  double turn() const { return turn_; }

 protected:
  void on_map() override;
  void on_unmap() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  void stop();

  int size_;
  guint tick_ = 0;
  std::int64_t start_ = -1;
  double turn_ = 0;
  Glib::RefPtr<Gdk::Pixbuf> glyph_;
  Color glyphColor_{0};
};

}  // namespace lumarex::ui
