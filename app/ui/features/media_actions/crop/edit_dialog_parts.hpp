#pragma once

#include <cairomm/surface.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/text_binding.hpp"

// The pieces the picture edit dialogs share.
namespace lumarex::ui {

// The longest side of the preview a dialog decodes of its picture: enough
// for any window, and never the whole of a huge picture.
inline constexpr int kEditPreviewSide = 2048;

// Decodes a display-size preview of the bytes on a worker and hands it to
// `done` on the UI thread; an empty surface when the bytes cannot be
// decoded. The dialog starts it in its task scope, so `done` never runs
// after the dialog went.
Task<void> loadEditPreview(std::string bytes, std::function<void(Cairo::RefPtr<Cairo::ImageSurface>)> done);

// A checkbox row for "into a new image": ticked and locked when the format
// must be copied.
class IntoNewImageRow : public Gtk::Box {
 public:
  IntoNewImageRow(LocaleScope& scope, TextSource label, bool forced, bool initial);
  bool value() const { return box_.get_active(); }
  Gtk::CheckButton& box() { return box_; }

 private:
  Gtk::CheckButton box_;
  Gtk::Label label_;
};

// A hint line in the small body style and the on-surface-variant colour.
Gtk::Label* makeHintLabel(const std::string& name);

// The frame of the large edit dialogs: the surface colour, 16 from the
// window edges and as large as the window allows.
void styleLargeEditDialog(Gtk::Box& dialog, Navigator& navigator);

void ensureEditDialogStyles();

}  // namespace lumarex::ui
