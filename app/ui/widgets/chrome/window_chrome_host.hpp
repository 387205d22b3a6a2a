#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include "ui/widgets/chrome/caption_buttons.hpp"
#include "ui/widgets/chrome/window_chrome_insets.hpp"

namespace lumarex::ui {

class AppRoot;

// The root of the frame controls: the insets scope around `child`, and the
// caption-button layer above everything the child shows. When the child is
// the app root the layer goes into the root's caption layer (above its
// dialogs and lock gate); otherwise the host lays it over the child itself.
// `captionRoot` names the app root when it sits deeper inside the child.
class WindowChromeHost : public Gtk::Overlay {
 public:
  WindowChromeHost(Gtk::Widget& child, ChromeContext context = {}, WindowChrome& chrome = WindowChrome::instance(),
                   AppRoot* captionRoot = nullptr);
  ~WindowChromeHost() override;

  WindowChromeInsets& insets() { return insets_; }
  WindowButtonsLayer& buttonsLayer() { return layer_; }

 private:
  void update();

  WindowChrome& chrome_;
  WindowChromeInsets insets_;
  WindowButtonsLayer layer_;
  AppRoot* root_;
  sigc::connection chromeChanged_;
  sigc::connection layerRebuilt_;
};

// Tells the runner whether the theme in force is light or dark (and whether
// it asks for translucency): when first placed and on every theme change.
class WindowAppearanceSync : public Gtk::Box {
 public:
  WindowAppearanceSync(Gtk::Widget& child, ThemeHost& theme, WindowChrome& chrome = WindowChrome::instance());

 private:
  void send();

  ThemeHost& theme_;
  WindowChrome& chrome_;
};

}  // namespace lumarex::ui
