/*
 * Supplies the common parts of the picture edit dialogs: their style sheet, the background
 * decoding of a preview, the copy checkbox, hint labels and the sizing of large dialogs. The style
 * sheet is shared by the whole process and installed on first need.
 */
#include "ui/features/media_actions/crop/edit_dialog_parts.hpp"

#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "core/on_worker.hpp"
#include "themes/theme_css.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

constexpr const char* kSheet = R"css(
.edit-hint { color: @lumarex_muted; }
.edit-warning { color: @lumarex_error; }
.edit-result { font-weight: 600; }
button.crop-chip {
  min-height: 24px; padding: 2px 12px; border-radius: 8px; border: 1px solid @lumarex_outline;
  background-image: none; background-color: transparent; box-shadow: none; color: @lumarex_on_surface;
}
button.crop-chip label { color: @lumarex_on_surface; font-weight: 400; }
button.crop-chip.selected { background-color: alpha(@lumarex_primary, 0.16); border-color: @lumarex_primary; }
button.crop-chip.selected label { color: @lumarex_primary; font-weight: 600; }
button.rotate-flip-row {
  min-height: 28px; padding: 4px 8px; border: none; border-radius: 4px;
  background-image: none; background-color: transparent; box-shadow: none;
}
button.rotate-flip-row label, button.rotate-flip-row image { color: @lumarex_on_surface; font-weight: 400; }
button.rotate-flip-row:hover { background-image: image(alpha(@lumarex_on_surface, 0.08)); }
)css";

}  // namespace

void ensureEditDialogStyles() {
  static bool installed = false;
  // The flag takes the result of the call, so an install that returns false is tried again by the
  // next dialog.
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

Task<void> loadEditPreview(std::string bytes, std::function<void(Cairo::RefPtr<Cairo::ImageSurface>)> done) {
  // The closure owns the bytes while the worker reads them. The coroutine waits here without
  // blocking its caller's thread and calls `done` after the decode.
  auto surface = co_await onWorker([bytes = std::move(bytes)] {
    return decodeImageSurfaceFromBytes(bytes, DecodeBox{kEditPreviewSide, kEditPreviewSide});
  });
  done(std::move(surface));
}

IntoNewImageRow::IntoNewImageRow(LocaleScope& scope, TextSource label, bool forced, bool initial)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  label_.set_xalign(0);
  label_.set_line_wrap(true);
  label_.set_margin_start(6);
  bindLabel(scope, label_, std::move(label));
  box_.add(label_);
  // `forced` wins over `initial`, and the insensitive box then keeps the user from clearing the
  // tick, so value() stays true.
  box_.set_active(forced || initial);
  box_.set_sensitive(!forced);
  pack_start(box_, true, true);
}

Gtk::Label* makeHintLabel(const std::string& name) {
  // Managed, so the container it is packed into destroys it; the caller must pack it and not
  // delete it.
  auto* hint = Gtk::manage(new Gtk::Label());
  hint->set_name(name);
  hint->set_xalign(0);
  hint->set_line_wrap(true);
  hint->set_max_width_chars(48);
  hint->get_style_context()->add_class(textRoleClass("bodySmall"));
  hint->get_style_context()->add_class("edit-hint");
  return hint;
}

// The size is computed once, at this call, and does not follow later changes of the window.
void styleLargeEditDialog(Gtk::Box& dialog, Navigator& navigator) {
  ensureComponentStyles();
  ensureEditDialogStyles();
  dialog.get_style_context()->add_class(component_class::baseDialog);
  dialog.set_margin_start(16);
  dialog.set_margin_end(16);
  dialog.set_margin_top(16);
  dialog.set_margin_bottom(16);
  AppRoot& root = navigator.root();
  int width = root.get_allocated_width();
  int height = root.get_allocated_height();
  if (auto* toplevel = dynamic_cast<Gtk::Window*>(root.get_toplevel())) {
    // Takes the larger of the two sizes on each axis, so a root that has a small allocation does
    // not shrink the dialog.
    width = std::max(width, toplevel->get_width());
    height = std::max(height, toplevel->get_height());
  }
  // The margins, the dialog's padding and border, and the room the dialog
  // layer keeps around every dialog.
  constexpr int kChrome = 2 * 16 + 2 * 17 + 2 * 24;
  // kChrome is 32 + 34 + 48 = 114, so a 1280 x 800 window asks for 1166 x 654. In a window 400
  // wide the 286 left over is raised to the floor of 320.
  dialog.set_size_request(std::max(320, width - kChrome), std::max(360, height - kChrome - 32));
}

}  // namespace lumarex::ui
