#pragma once

#include <glib.h>
#include <gtkmm/window.h>

namespace lumarex::testing {

// openbox on the test's own display, so that focus moves between X windows
// and iconifying works as on a desktop. Start it in SetUpTestSuite, stop it
// in TearDownTestSuite.
class WindowManager {
 public:
  static void start();
  static void stop();
  // True once a window manager has announced itself on the display.
  static bool runs();
  // Asks the window manager to activate `window`, as a click on it would.
  static void toFront(Gtk::Window& window);

 private:
  static inline GPid pid_ = 0;
};

}  // namespace lumarex::testing
