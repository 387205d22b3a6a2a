#pragma once

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "ui/toolkit/max_width_box.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// What a viewer page shows when its file cannot be decoded: a broken
// picture, the title and a line of explanation, centred, at most 360
// pixels wide.
class MediaViewerFailure : public MaxWidthBox {
 public:
  static constexpr int kMaxWidth = 360;

  explicit MediaViewerFailure(LocaleScope& scope);

 private:
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label description_;
};

}  // namespace lumarex::ui
