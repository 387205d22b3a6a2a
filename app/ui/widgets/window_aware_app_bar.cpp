/*
 * Lays out a 56-pixel-high app bar as one horizontal row: leading area, title, actions and, when
 * window insets are given, a strip at the far end. The constructor does all of this once from the
 * options; afterwards the object paints its background colour and passes on presses. The presence
 * of insets is the switch for the self-drawn frame: it allows the automatic back button, reserves
 * the room at both ends and lets background presses reach the callback.
 */
#include "ui/widgets/window_aware_app_bar.hpp"

#include <pangomm/attrlist.h>

#include "themes/theme_css.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

WindowAwareAppBar::WindowAwareAppBar(NavigatorKey key, LocaleScope& scope, TextSource title,
                                     WindowAwareAppBarOptions options)
    : key_(std::move(key)), options_(std::move(options)) {
  ensureComponentStyles();
  set_name("WindowAwareAppBar");
  // Without a visible window of its own the event box shows what lies behind it, so on_draw has to
  // paint any background colour.
  set_visible_window(false);
  set_size_request(-1, 56);
  add_events(Gdk::BUTTON_PRESS_MASK);

  Gtk::Widget* leading = options_.leading;
  const bool framed = options_.insets.has_value();
  if (leading == nullptr && framed) {
    Navigator* navigator = key_.navigator();
    if (navigator != nullptr && navigator->canPop()) {
      backIcon_.set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
      backIcon_.set_pixel_size(18);
      back_.set_image(backIcon_);
      back_.set_name("WindowAwareAppBar back");
      back_.get_style_context()->add_class(css_class::iconButton);
      back_.set_valign(Gtk::ALIGN_CENTER);
      // The navigator is looked up again on each click, because the one found during construction
      // may no longer be there.
      back_.signal_clicked().connect([this] {
        if (Navigator* n = key_.navigator()) n->maybePop();
      });
      leading = &back_;
    }
  }
  const int left = framed ? options_.insets->left : 0;
  if (leading != nullptr) {
    // With a left inset of 40 the area asks for 96 pixels; the margin keeps the first 40 free and
    // the widget is centred in the other 56.
    leadingArea_.set_size_request(left + kLeadingWidth, -1);
    leading->set_margin_start(left);
    leading->set_halign(Gtk::ALIGN_CENTER);
    leadingArea_.pack_start(*leading, true, true);
    row_.pack_start(leadingArea_, false, false);
  } else if (left > 0) {
    leadingArea_.set_size_request(left, -1);
    row_.pack_start(leadingArea_, false, false);
  }

  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_margin_start(leading == nullptr && left == 0 ? 16 : 0);
  title_.get_style_context()->add_class(textRoleClass("titleLarge"));
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  if (options_.foregroundColor) {
    // Pango takes 16-bit channels: times 257, 0 stays 0 and 255 becomes 65535, the full range.
    auto fg = Pango::Attribute::create_attr_foreground(static_cast<guint16>(options_.foregroundColor->red() * 257),
                                                       static_cast<guint16>(options_.foregroundColor->green() * 257),
                                                       static_cast<guint16>(options_.foregroundColor->blue() * 257));
    bold.insert(fg);
  }
  title_.set_attributes(bold);
  bindLabel(scope, title_, std::move(title));
  row_.pack_start(title_, true, true);

  actions_.set_spacing(4);
  for (Gtk::Widget* action : options_.actions) actions_.pack_start(*action, false, false);
  actions_.set_margin_end(framed ? 0 : 8);
  row_.pack_start(actions_, false, false);
  if (framed) {
    trailingInset_.set_size_request(options_.insets->right, -1);
    row_.pack_start(trailingInset_, false, false);
  }
  add(row_);
  show_all();
}

bool WindowAwareAppBar::on_button_press_event(GdkEventButton* event) {
  // Presses on the bar's own controls are theirs; the rest is the frame's.
  if (options_.insets && options_.onBackgroundPress) {
    options_.onBackgroundPress(event);
    return true;
  }
  return Gtk::EventBox::on_button_press_event(event);
}

bool WindowAwareAppBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (options_.backgroundColor) {
    // Painted before the base class draws the children, or the colour would cover them.
    setSourceColor(cr, *options_.backgroundColor);
    cr->paint();
  }
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace lumarex::ui
