/*
 * Turns a display name into initials and paints them on a disc, or paints a person icon when there
 * are none. setAccount works out the initials once and queues a redraw. on_draw then picks between
 * the two pictures by whether those stored initials are empty.
 */
#include "ui/components/app_top_bar/account_avatar.hpp"

#include <gdkmm/general.h>
#include <glibmm/ustring.h>
#include <pangomm/layout.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "ui/components/component_styles.hpp"
#include "ui/components/sidebar/symbolic_icon.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {

std::string accountInitials(const std::string& name) {
  // Glib::ustring expects valid UTF-8, so a malformed name gives no initials and the avatar falls
  // back to the icon.
  if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) return {};
  std::vector<Glib::ustring> words;
  std::istringstream in(name);
  for (std::string word; in >> word;) words.emplace_back(word);
  if (words.empty()) return {};
  Glib::ustring initials(1, words.front()[0]);
  // A single word gives one letter, not the same letter twice.
  if (words.size() > 1) initials += words.back()[0];
  return initials.uppercase();
}

AccountAvatar::AccountAvatar(int radius) : radius_(radius) {
  set_name("account-avatar");
  set_size_request(radius * 2, radius * 2);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void AccountAvatar::setAccount(const std::string& name, const std::string& avatarUrl) {
  if (name == name_ && avatarUrl == avatarUrl_) return;
  name_ = name;
  avatarUrl_ = avatarUrl;
  initials_ = accountInitials(name_);
  queue_draw();
}

bool AccountAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double r = radius_;
  const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  cr->arc(cx, cy, r, 0, 2 * M_PI);
  if (initials_.empty()) {
    setSourceColor(cr, themeColor(*this, "lumarex_surface_highest", Color(0xFFE0E0E0)));
    cr->fill();
    // A null pixbuf leaves the plain disc.
    if (Glib::RefPtr<Gdk::Pixbuf> pixbuf =
            loadSymbolicIcon(*this, "avatar-default-symbolic", static_cast<int>(r * 1.2))) {
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf, cx - pixbuf->get_width() / 2.0, cy - pixbuf->get_height() / 2.0);
      cr->paint_with_alpha(0.8);
    }
    return true;
  }
  setSourceColor(cr, themeColor(*this, "lumarex_primary"));
  cr->fill();
  auto layout = create_pango_layout(initials_);
  Pango::FontDescription font = get_style_context()->get_font(get_state_flags());
  font.set_weight(Pango::WEIGHT_SEMIBOLD);
  // Absolute sizes are in Pango units: a radius of 20 gives 20 * 0.8 = 16 pixels, passed as 16 *
  // PANGO_SCALE.
  font.set_absolute_size(r * 0.8 * PANGO_SCALE);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  setSourceColor(cr, themeColor(*this, "lumarex_on_primary", Color(0xFFFFFFFF)));
  cr->move_to(cx - w / 2.0, cy - h / 2.0);
  layout->show_in_cairo_context(cr);
  return true;
}

}  // namespace lumarex::ui
