/*
 * Shows the informing dialog by handing the navigator a builder, which makes one widget holding a
 * BaseDialog around a column of badge and message. The task ends when that dialog's route has
 * closed.
 */
#include "ui/screens/album/album_info_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <numbers>

#include "themes/theme_css.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr int kBadge = 56;
constexpr double kBadgeRadius = 16;
constexpr int kIconSize = 28;
constexpr int kGap = 16;

// The rounded square behind the icon.
class InfoBadge : public Gtk::DrawingArea {
 public:
  InfoBadge() { set_size_request(kBadge, kBadge); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // Four quarter circles, clockwise from the top right, joined by the straight lines cairo adds
    // between arcs. At 56 pixels and radius 16 the first is centred at (40, 16) and each straight
    // edge is 24 pixels long.
    const double w = get_allocated_width(), h = get_allocated_height(), r = kBadgeRadius;
    cr->begin_new_sub_path();
    cr->arc(w - r, r, r, -std::numbers::pi / 2, 0);
    cr->arc(w - r, h - r, r, 0, std::numbers::pi / 2);
    cr->arc(r, h - r, r, std::numbers::pi / 2, std::numbers::pi);
    cr->arc(r, r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cr->close_path();
    setSourceColor(cr, themeColor(*this, "lumarex_primary").withOpacity(0.14));
    cr->fill();
    return true;
  }
};

class InfoDialog : public Gtk::Box {
 public:
  InfoDialog(NavigatorKey key, LocaleScope& scope, const std::string& iconName, TextSource message, TextSource title)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), dialog_(std::move(key), scope, std::move(title), body_) {
    set_name("album-info-dialog");
    body_.set_spacing(kGap);
    icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_DIALOG);
    icon_.set_pixel_size(kIconSize);
    icon_.set_halign(Gtk::ALIGN_CENTER);
    icon_.set_valign(Gtk::ALIGN_CENTER);
    // The drawn square gives the overlay its size and the icon floats centred on it: 56 - 28
    // leaves 14 pixels on each side.
    badge_.add(badgeArea_);
    badge_.add_overlay(icon_);
    badge_.set_halign(Gtk::ALIGN_CENTER);
    message_.set_name("album-info-message");
    message_.set_line_wrap(true);
    message_.set_justify(Gtk::JUSTIFY_CENTER);
    message_.set_max_width_chars(40);
    message_.get_style_context()->add_class(css_class::muted);
    bindLabel(scope, message_, std::move(message));
    body_.pack_start(badge_, false, false);
    body_.pack_start(message_, false, false);
    body_.show_all();
    pack_start(dialog_, true, true);
    show_all();
  }

 private:
  // Must stay declared before `dialog_`, which is constructed with a reference to it and is
  // destroyed first.
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Overlay badge_;
  InfoBadge badgeArea_;
  Gtk::Image icon_;
  Gtk::Label message_;
  BaseDialog dialog_;
};

}  // namespace

Task<void> showInfoDialog(NavigatorKey key, LocaleScope& scope, std::string iconName, TextSource message,
                          TextSource title) {
  // `scope` is captured by reference and must outlive the dialog; the other values are copied into
  // the builder.
  co_await showDialog(key, [key, &scope, iconName, message, title](Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<InfoDialog>(key, scope, iconName, message, title);
  });
}

}  // namespace lumarex::ui
