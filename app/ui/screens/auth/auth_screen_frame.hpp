#pragma once

#include <gtkmm/box.h>
#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>

#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"

namespace lumarex::ui {

// From this window width on (logical pixels) the account screens show the
// brand panel beside the form.
inline constexpr int kAuthWideFromWidth = 900;

// Whether a window of `width` gets the wide page; a width that cannot be
// measured counts as wide.
inline bool authPageIsWide(std::optional<int> width) {
  return !width || *width >= kAuthWideFromWidth;
}

// The wide and the narrow page of one account screen, each built around the
// screen's form.
struct AuthPagePair {
  std::function<std::unique_ptr<Gtk::Widget>(LocaleScope&, Gtk::Widget& form)> wide;
  std::function<std::unique_ptr<Gtk::Widget>(LocaleScope&, Gtk::Widget& form)> narrow;

  template <class Landscape, class Portrait>
  static AuthPagePair of() {
    return {[](LocaleScope& scope, Gtk::Widget& form) { return std::make_unique<Landscape>(scope, form); },
            [](LocaleScope& scope, Gtk::Widget& form) { return std::make_unique<Portrait>(scope, form); }};
  }
};

// Every account screen's frame: the page that suits the window's width
// around the screen's form, inside the window frame with the drag strip laid
// over its top. Follows the window as it is resized; the form keeps its
// state across a change of page.
class AuthScreenFrame : public Gtk::Box {
 public:
  AuthScreenFrame(LocaleScope& scope, Gtk::Widget& form, AuthPagePair pages);
  ~AuthScreenFrame() override;

  bool wide() const { return wide_.value_or(true); }
  // Emitted after the page changed, with whether it is now the narrow one.
  sigc::signal<void(bool narrow)>& signal_page_changed() { return pageChanged_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::optional<int> windowWidth() const;
  void place(bool wide);
  bool settle();

  LocaleScope& scope_;
  Gtk::Widget& form_;
  AuthPagePair pages_;
  Gtk::Box slot_;
  std::unique_ptr<Gtk::Widget> page_;
  std::optional<bool> wide_;
  WindowChromeScreen screen_;
  sigc::connection settle_;
  sigc::signal<void(bool)> pageChanged_;
};

}  // namespace lumarex::ui
