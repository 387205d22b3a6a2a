#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <vector>

#include "themes/color.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// The room the window's own frame needs at the bar's ends, when the app
// draws its frame itself.
struct WindowInsets {
  int left = 0;
  int right = 0;
};

struct WindowAwareAppBarOptions {
  Gtk::Widget* leading = nullptr;
  std::vector<Gtk::Widget*> actions;
  std::optional<Color> backgroundColor;
  std::optional<Color> foregroundColor;
  // Present while the app draws its own frame.
  std::optional<WindowInsets> insets;
  // While the app draws its own frame: a press on the bar's empty part, for
  // the window frame to act on (drag, double click, window menu).
  std::function<void(GdkEventButton*)> onBackgroundPress;
};

// An app bar for screens pushed on their own that leaves room for the
// window frame.
class WindowAwareAppBar : public Gtk::EventBox {
 public:
  static constexpr int kLeadingWidth = 56;

  WindowAwareAppBar(NavigatorKey key, LocaleScope& scope, TextSource title, WindowAwareAppBarOptions options = {});

  // The leading area (null when there is none) and the trailing inset box.
  Gtk::Widget* leadingArea() { return leadingArea_.get_parent() ? &leadingArea_ : nullptr; }
  Gtk::Widget* trailingInset() { return trailingInset_.get_parent() ? &trailingInset_ : nullptr; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  NavigatorKey key_;
  WindowAwareAppBarOptions options_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box leadingArea_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Button back_;
  Gtk::Image backIcon_;
  Gtk::Label title_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box trailingInset_{Gtk::ORIENTATION_HORIZONTAL, 0};
};

}  // namespace lumarex::ui
