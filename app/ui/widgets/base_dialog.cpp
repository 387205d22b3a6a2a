/*
 * Assembles a dialog's title row, content and optional action row into one vertical box, and caps
 * the size that box asks for. The close button works through the navigator key, so the dialog
 * itself holds no route. Content and actions come in by reference or pointer and are packed as
 * they are.
 */
#include "ui/widgets/base_dialog.hpp"

#include <algorithm>

#include "themes/theme_css.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

BaseDialog::BaseDialog(NavigatorKey key, LocaleScope& scope, TextSource title, Gtk::Widget& content,
                       std::vector<Gtk::Widget*> actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), key_(std::move(key)) {
  ensureComponentStyles();
  set_name("BaseDialog");
  get_style_context()->add_class(component_class::baseDialog);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(24);
  set_margin_bottom(24);
  set_valign(Gtk::ALIGN_CENTER);

  title_.set_name("BaseDialog title");
  title_.set_xalign(0.0f);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class(textRoleClass("titleLarge"));
  title_.get_style_context()->add_class(css_class::dialogTitle);
  bindLabel(scope, title_, std::move(title));
  closeIcon_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  closeIcon_.set_pixel_size(16);
  close_.set_image(closeIcon_);
  close_.set_name("BaseDialog close");
  // The button shows only an icon; a screen reader says this instead.
  bindAccessibleName(scope, close_, [&scope] { return catalogueOf(scope).closeAction(); });
  close_.get_style_context()->add_class(css_class::iconButton);
  close_.set_valign(Gtk::ALIGN_START);
  // The navigator is looked up at each click, and a key without one makes the click do nothing.
  close_.signal_clicked().connect([this] {
    // Only when the route allows it, and always without a result.
    if (Navigator* navigator = key_.navigator()) navigator->maybePop();
  });
  titleRow_.pack_start(title_, true, true);
  titleRow_.pack_start(close_, false, false);
  pack_start(titleRow_, false, false);

  content.set_margin_top(6);
  pack_start(content, false, false);

  // An empty list leaves the row without a parent, which is what hasActions tests. The pointers
  // are dereferenced unchecked, so none may be null.
  if (!actions.empty()) {
    actions_.set_margin_top(16);
    for (Gtk::Widget* action : actions) actions_.add(*action);
    pack_start(actions_, false, false);
  }
  show_all();
}

// Caps both widths and keeps natural from falling below minimum: 250 and 620 become 250 and 400,
// while 450 and 500 become 400 and 400.
void BaseDialog::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  minimum = std::min(minimum, kMaxWidth);
  natural = std::min(std::max(natural, minimum), kMaxWidth);
}

// A wrapped title needs more lines when narrower, so an offer of 700 is measured as 400.
void BaseDialog::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(std::min(width, kMaxWidth), minimum, natural);
}

}  // namespace lumarex::ui
