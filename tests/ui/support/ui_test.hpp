#pragma once

#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "themes/color.hpp"

namespace lumarex::testing {

using namespace std::chrono_literals;

// Starts GTK once per process in a pinned environment: a private Xvfb display
// of its own (so tests running side by side never share a pointer), the X11
// backend at scale 1, the Adwaita theme, DejaVu Sans 10, English, GTK's own
// animations off, and a temporary HOME with its XDG folders.
void initUiEnvironment();

// Starts a private session bus for this process (once) and points
// DBUS_SESSION_BUS_ADDRESS at it; call before anything connects to the bus.
// Answers false when no dbus-daemon could be started.
bool usePrivateSessionBus();

// A test with real widgets in a real window on the X display. Input goes
// through the X server as real events; views are found by widget name.
class UiTest : public ::testing::Test {
 public:
  // The colour at (x, y) of an image, unpremultiplied.
  static Color pixel(const Cairo::RefPtr<Cairo::ImageSurface>& image, int x, int y);

 protected:
  void SetUp() override;
  void TearDown() override;

  // Shows `view` alone in a fixed-size window at the screen's top-left and
  // waits until it has been drawn. The view stays the caller's.
  Gtk::Window& show(Gtk::Widget& view, int width = 800, int height = 600);
  // Gives the shown window a new fixed size and waits until its view has it.
  void resize(int width, int height);
  Gtk::Window& window() { return *window_; }

  // Runs the main loop until `condition` holds or `timeout` passes; answers
  // the condition's last value.
  bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 3000ms);
  // Runs the main loop for `duration`.
  void pumpFor(std::chrono::milliseconds duration);
  // Delivers what the X server and the loop have pending now.
  void flush();
  // Waits until the window has painted one more frame.
  bool waitForFrame(std::chrono::milliseconds timeout = 1000ms);

  // Input, in coordinates of `widget`'s allocation.
  void click(Gtk::Widget& widget, guint button = 1);
  void clickAt(Gtk::Widget& widget, double x, double y, guint button = 1);
  void press(Gtk::Widget& widget, double x, double y, guint button = 1);
  void release(Gtk::Widget& widget, double x, double y, guint button = 1);
  void drag(Gtk::Widget& widget, double fromX, double fromY, double toX, double toY, int steps = 8);
  // Positive `steps` scroll down, negative up.
  void scroll(Gtk::Widget& widget, double x, double y, int steps);
  // A key press and release sent to the window (to its focus widget).
  void key(guint keyval, GdkModifierType modifiers = GdkModifierType(0));

  // The first widget below `root` (the window when null) named `name`.
  Gtk::Widget* find(const std::string& name, Gtk::Widget* root = nullptr);
  template <typename T>
  T* findAs(const std::string& name, Gtk::Widget* root = nullptr) {
    return dynamic_cast<T*>(find(name, root));
  }

  // Draws `widget` (the window's content when null) into an image.
  Cairo::RefPtr<Cairo::ImageSurface> snapshot(Gtk::Widget* widget = nullptr);
  // Writes the image under the artifact folder; answers the path.
  std::string savePng(const Cairo::RefPtr<Cairo::ImageSurface>& image, const std::string& label);
  // A screenshot for people to look at: written as savePng does, except in
  // the sanitizer tree, whose screenshots are the plain tree's.
  void saveScreenshot(const Cairo::RefPtr<Cairo::ImageSurface>& image, const std::string& label);

  // Fails the test for every clipped widget, overflowing text and unnamed
  // control below `root` (the window's content when null); see
  // layout_check.hpp. Every test that mounts a screen calls it.
  void expectCleanLayout(Gtk::Widget* root = nullptr);

 private:
  GdkWindow* toplevelGdk();
  void toWindow(Gtk::Widget& widget, double x, double y, int& wx, int& wy);
  void sendMotion(int wx, int wy, guint state);

  std::unique_ptr<Gtk::Window> window_;
  guint pressedButton_ = 0;
};

// Colour distance: the largest channel difference.
int colorDistance(Color a, Color b);

}  // namespace lumarex::testing
