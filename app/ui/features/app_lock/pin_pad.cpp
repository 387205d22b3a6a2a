/*
 * Draws the PIN dots and the round keys with Cairo in theme colours, and lays the keys out as a
 * pad. The dots keep only the numbers last given to them and repaint from those. A key passes its
 * click to the callback it was built with, so the pad stores no typed digits. Sensitivity is the
 * one switch for a key: it decides both whether clicks arrive and how the key is painted.
 */
#include "ui/features/app_lock/pin_pad.hpp"

#include <gdkmm/general.h>
#include <pangomm/layout.h>

#include <cmath>

#include "themes/theme_css.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
PinDots::PinDots() {
  set_name("pin-dots");
  set_halign(Gtk::ALIGN_CENTER);
  show(6, 0, false);
}

// Hides Gtk::Widget::show() for callers holding a PinDots, and does not make the widget visible.
void PinDots::show(int total, int filled, bool failed) {
  // The total is raised to 1 first, so the clamp below never gets an upper bound under its lower
  // one.
  total_ = std::max(total, 1);
  filled_ = std::clamp(filled, 0, total_);
  failed_ = failed;
  // Six dots ask for 6 * 14 + 5 * 16 = 164 by 18 pixels.
  set_size_request(total_ * kDot + (total_ - 1) * kGap, kDot + 4);
  queue_draw();
}

bool PinDots::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Color ink = failed_ ? themeColor(*this, "lumarex_error") : themeColor(*this, "lumarex_on_surface");
  const Color ring = failed_ ? ink : themeColor(*this, "lumarex_outline");
  const double width = total_ * kDot + (total_ - 1) * kGap;
  // Centres the row when more width is allocated: at 200 pixels it starts at 18, with dot centres
  // at 25, 55 and so on.
  const double left = (get_allocated_width() - width) / 2;
  const double y = get_allocated_height() / 2.0;
  cr->set_line_width(1.5);
  for (int i = 0; i < total_; ++i) {
    const double x = left + i * (kDot + kGap) + kDot / 2.0;
    cr->begin_new_sub_path();
    // Radius 6 leaves room for the 1.5 stroke, whose outer edge reaches 6.75 of the dot's 7.
    cr->arc(x, y, kDot / 2.0 - 1, 0, 2 * M_PI);
    if (i < filled_) {
      setSourceColor(cr, ink);
      cr->fill();
    } else {
      setSourceColor(cr, ring);
      cr->stroke();
    }
  }
  return true;
}

PinKey::PinKey(LocaleScope& scope, std::string glyph, TextSource name, std::function<void()> onPressed)
    : glyph_(std::move(glyph)), onPressed_(std::move(onPressed)) {
  ensureComponentStyles();
  set_can_focus(false);
  set_relief(Gtk::RELIEF_NONE);
  set_size_request(kDiameter, kDiameter);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  bindAccessibleName(scope, *this, std::move(name));
}

void PinKey::on_clicked() {
  // Calling an empty std::function would throw, so a key without a callback does nothing.
  if (onPressed_) onPressed_();
}

bool PinKey::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double radius = std::min(w, h) / 2.0 - 1;
  const bool active = is_sensitive();
  const auto flags = get_state_flags();
  Color fill = themeColor(*this, "lumarex_surface_highest");
  // An insensitive key ignores the pressed and hover states and is only faded.
  if (active && (flags & Gtk::STATE_FLAG_ACTIVE)) fill = themeColor(*this, "lumarex_outline");
  cr->begin_new_sub_path();
  cr->arc(w / 2, h / 2, radius, 0, 2 * M_PI);
  setSourceColor(cr, active ? fill : fill.withOpacity(0.5));
  cr->fill();
  // The hover tint is a second disc over the fill, since fill() has already consumed the first
  // path.
  if (active && (flags & Gtk::STATE_FLAG_PRELIGHT)) {
    cr->arc(w / 2, h / 2, radius, 0, 2 * M_PI);
    setSourceColor(cr, themeColor(*this, "lumarex_on_surface").withOpacity(0.08));
    cr->fill();
  }

  auto layout = create_pango_layout(glyph_);
  Pango::FontDescription font = get_style_context()->get_font();
  font.set_size(20 * PANGO_SCALE);
  layout->set_font_description(font);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  const Color ink = themeColor(*this, "lumarex_on_surface");
  setSourceColor(cr, active ? ink : ink.withOpacity(0.38));
  cr->move_to((w - tw) / 2, (h - th) / 2);
  layout->show_in_cairo_context(cr);
  // The base handler is not called, so the theme's own button drawing never appears under the
  // disc.
  return true;
}

PinPad::PinPad(LocaleScope& scope, TextSource eraseLabel, std::function<void(char)> onDigit,
               std::function<void()> onErase) {
  set_name("pin-pad");
  set_row_spacing(12);
  set_column_spacing(24);
  set_halign(Gtk::ALIGN_CENTER);
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string glyph(1, static_cast<char>('0' + digit));
    auto& key = digits_[static_cast<std::size_t>(digit)];
    // The lambdas copy the glyph because the local string ends with this loop pass, while the key
    // lives on.
    key = std::make_unique<PinKey>(
        scope, glyph, [glyph] { return glyph; }, [onDigit, c = glyph[0]] { onDigit(c); });
    key->set_name("pin-key-" + glyph);
    if (digit == 0) {
      attach(*key, 1, 3);
    } else {
      // Digit 5 lands in column 1, row 1, and digit 9 in column 2, row 2.
      attach(*key, (digit - 1) % 3, (digit - 1) / 3);
    }
  }
  // U+232B ERASE TO THE LEFT.
  erase_ = std::make_unique<PinKey>(scope, "\u232B", std::move(eraseLabel), std::move(onErase));
  erase_->set_name("pin-key-erase");
  attach(*erase_, 2, 3);
  empty_.set_size_request(PinKey::kDiameter, PinKey::kDiameter);
  attach(empty_, 0, 3);
}

void PinPad::setActive(bool active) {
  for (auto& key : digits_) key->set_sensitive(active);
  erase_->set_sensitive(active);
}

}  // namespace lumarex::ui
