#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "services/viewer/media_viewer_holds.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"

namespace lumarex::ui {

struct MediaOverlayTopBarProps {
  std::string title;
  std::string subtitle;
  double horizontalPadding = 0;
  ViewerInsets safeInsets;
  std::function<void()> onBack;
  // The host's menu button, shown at the end of the bar; not owned.
  Gtk::Widget* menu = nullptr;
};

// The viewer's top bar: back, the title over the subtitle (each one line,
// ellipsized) and the host's menu, on a gradient that darkens the picture
// towards the top. With the app drawing its own window frame the bar is a
// drag area that moves the window; the titles let a drag through to it.
class MediaOverlayTopBar : public Gtk::Box {
 public:
  MediaOverlayTopBar(LocaleScope& scope, MediaOverlayTopBarProps props);
  ~MediaOverlayTopBar() override;

  void update(MediaOverlayTopBarProps props);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void applyInsets();

  LocaleScope& scope_;
  MediaOverlayTopBarProps props_;
  WindowDragArea drag_;
  Gtk::Box row_;
  Gtk::Button back_;
  Gtk::Box titles_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Widget* menu_ = nullptr;
  std::unique_ptr<InsetsWatcher> frame_;
};

}  // namespace lumarex::ui
