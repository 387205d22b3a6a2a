/*
 * Holds what the album dialogs share: a style sheet, a label maker and a way to focus a field on
 * opening. The sheet and the constants in album_dialog_class are tied only by spelling, so
 * renaming a class in one without the other silently drops its style.
 */
#include "ui/features/album_dialogs/album_dialog_parts.hpp"

#include <glibmm/main.h>

#include "media/library/album_names.hpp"
#include "themes/theme_css.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// Every colour is one the theme defines.
constexpr const char* kSheet = R"css(
button.album-dialog-row {
  min-height: 36px; padding: 4px 8px; border: none; border-radius: 4px;
  background-image: none; background-color: transparent; box-shadow: none; color: @lumarex_on_surface;
}
button.album-dialog-row label, button.album-dialog-row image { color: @lumarex_on_surface; font-weight: 400; }
button.album-dialog-row:hover { background-image: image(alpha(@lumarex_on_surface, 0.08)); }
button.album-dialog-row.album-dialog-danger label,
button.album-dialog-row.album-dialog-danger image { color: @lumarex_error; }
button.album-dialog-row .lumarex-muted { color: @lumarex_muted; }
button.album-dialog-row.album-dialog-option-disabled image,
button.album-dialog-row.album-dialog-option-disabled .album-dialog-option-title { color: @lumarex_muted; opacity: 0.7; }

.album-dialog-option-icon {
  min-width: 36px; min-height: 36px; border-radius: 8px; background-color: alpha(@lumarex_primary, 0.14);
  color: @lumarex_primary;
}
.album-dialog-option-title { font-weight: 600; }

.album-dialog-warning { color: @lumarex_error; font-weight: 700; }

button.album-dialog-danger-filled { background-color: @lumarex_error; color: @lumarex_surface; border-color: @lumarex_error; }
button.album-dialog-danger-filled label { color: @lumarex_surface; }
button.album-dialog-danger-filled:disabled { background-color: alpha(@lumarex_on_surface, 0.12); border-color: transparent; }
button.album-dialog-danger-filled:disabled label { color: alpha(@lumarex_on_surface, 0.38); }

.album-dialog-tile {
  border: 1px solid @lumarex_divider; border-radius: 8px; padding: 10px 12px;
  background-color: alpha(@lumarex_surface_highest, 0.32);
}
.album-dialog-tile-value { font-weight: 700; }
.album-dialog-heading { font-weight: 700; }
)css";

}  // namespace

// The flag keeps the result of the call, so a false leaves it unset and the next dialog tries
// again, while a true ends the work for the rest of the process. It is a plain bool tested and
// then set, so calls belong on the GTK thread.
void ensureAlbumDialogStyles() {
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

// The label is managed: the container it is packed into owns it, so the caller must pack it and
// not delete it.
Gtk::Label* makeDialogLabel(const std::string& name, std::initializer_list<const char*> classes) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // Breaks inside a word when the word alone is longer than the line, so a long title without
  // spaces cannot stretch the dialog.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Caps the natural width at about 48 characters; longer text wraps onto more lines.
  label->set_max_width_chars(48);
  label->get_style_context()->add_class(css_class::dialogContent);
  for (const char* style : classes) label->get_style_context()->add_class(style);
  return label;
}

void focusWhenShown(Gtk::Entry& entry) {
  // After the dialog layer has moved focus to the dialog's first control; the
  // slot goes with the field.
  entry.signal_map().connect([&entry] {
    // Bound with mem_fun rather than a lambda because sigc tracks the widget: if the field is
    // destroyed before the idle call runs, the slot is emptied instead of reaching a dead object.
    Glib::signal_idle().connect_once(sigc::mem_fun(static_cast<Gtk::Widget&>(entry), &Gtk::Widget::grab_focus));
  });
}

}  // namespace lumarex::ui
