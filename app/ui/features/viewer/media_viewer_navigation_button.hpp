#pragma once

#include <gtkmm/button.h>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// The round previous / next button at the viewer's side: 52 × 52, a
// 30-pixel chevron, white on black at 28 % (dimmer while disabled).
class MediaViewerNavigationButton : public Gtk::Button {
 public:
  static constexpr int kSize = 52;

  MediaViewerNavigationButton(LocaleScope& scope, bool next);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool next_;
};

}  // namespace lumarex::ui
