/*
 * Injects pointer and key events into one X display through XTEST and reads the root window's
 * pixels back. The constructor's connection is shared by every action, and the public actions
 * return false, or an empty vector, while it is missing. Pointer actions start from `moveTo`,
 * while `key` and `type` both go through `pressSymbol`. Each injected event is followed by XSync,
 * so the server has processed it before the next one is sent.
 */
#include "x_input.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <cstdint>
#include <sstream>
#include <vector>

namespace lumarex::testing {

// The connection stays in a local until XTEST is confirmed, so a non-null `display_` means both
// checks passed. On either failure `display_` stays null and the destructor has nothing to close.
XInput::XInput(const std::string& display) {
  Display* opened = XOpenDisplay(display.c_str());
  if (opened == nullptr) {
    problem_ = "cannot open the display " + display;
    return;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(opened, &event, &error, &major, &minor)) {
    problem_ = "the display " + display + " has no XTEST extension";
    XCloseDisplay(opened);
    return;
  }
  display_ = opened;
}

XInput::~XInput() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool XInput::moveTo(int x, int y) {
  if (!ready()) return false;
  // Screen -1 means the screen the pointer is already on. XSync's False keeps queued events
  // instead of discarding them.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
  return true;
}

bool XInput::click(int x, int y, int button) {
  if (!moveTo(x, y)) return false;
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
  XSync(display_, False);
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
  XSync(display_, False);
  return true;
}

bool XInput::buttonDown(int x, int y, int button) {
  if (!moveTo(x, y)) return false;
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
  XSync(display_, False);
  return true;
}

bool XInput::buttonUp(int button) {
  if (!ready()) return false;
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
  XSync(display_, False);
  return true;
}

// Sends one half of a keystroke. It finds the physical key only, so a caller wanting a shifted
// symbol must hold Shift itself. It doesn't check `ready()`; callers must do so first.
bool XInput::pressSymbol(unsigned long symbol, bool down) {
  const KeyCode code = XKeysymToKeycode(display_, symbol);
  if (code == 0) return false;
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  XSync(display_, False);
  return true;
}

bool XInput::key(const std::string& chord) {
  if (!ready()) return false;
  std::vector<KeySym> symbols;
  std::istringstream parts(chord);
  std::string name;
  while (std::getline(parts, name, '+')) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    // Every name is resolved before anything is pressed, so a bad name late in the chord can't
    // leave a modifier held down.
    if (symbol == NoSymbol || XKeysymToKeycode(display_, symbol) == 0) return false;
    symbols.push_back(symbol);
  }
  if (symbols.empty()) return false;
  for (KeySym symbol : symbols) pressSymbol(symbol, true);
  // Releases in reverse order: "Control_L+a" sends Control_L down, a down, a up, Control_L up.
  for (auto it = symbols.rbegin(); it != symbols.rend(); ++it) pressSymbol(*it, false);
  return true;
}

bool XInput::type(const std::string& text) {
  if (!ready()) return false;
  for (char character : text) {
    // Printable ASCII keysyms are the characters' own codes.
    const KeySym symbol = character == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(character));
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code == 0) return false;
    // Shift is needed when the symbol sits on the key's second level but not its first. On a US
    // map "A" shares a key with "a", so it is shifted, while "a" matches the first level and is
    // not.
    const bool shifted =
        XkbKeycodeToKeysym(display_, code, 0, 0) != symbol && XkbKeycodeToKeysym(display_, code, 0, 1) == symbol;
    if (shifted) pressSymbol(XK_Shift_L, true);
    pressSymbol(symbol, true);
    pressSymbol(symbol, false);
    if (shifted) pressSymbol(XK_Shift_L, false);
  }
  return true;
}

std::vector<std::uint32_t> XInput::pixels(int x, int y, int width, int height) {
  if (!ready() || width <= 0 || height <= 0) return {};
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<std::uint32_t> out;
  // Widening before the multiplication keeps the product out of int arithmetic. The pixel at
  // (column, row) lands at index row * width + column.
  out.reserve(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      // Drops bits outside the colour masks, so padding can't make equal colours compare unequal.
      out.push_back(static_cast<std::uint32_t>(pixel & (image->red_mask | image->green_mask | image->blue_mask)));
    }
  }
  XDestroyImage(image);
  return out;
}

bool XInput::screenshot(const std::string& pngPath) {
  if (!ready()) return false;
  const Window root = DefaultRootWindow(display_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, root, &attributes)) return false;
  XImage* image = XGetImage(display_, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Cairo requires a flush before its pixels are written directly and a mark_dirty afterwards.
  cairo_surface_flush(surface);
  for (int y = 0; y < attributes.height; ++y) {
    // The stride is in bytes and may exceed width * 4, so each row's start is computed from it.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const std::uint32_t red = (pixel & image->red_mask) >> 16;
      const std::uint32_t green = (pixel & image->green_mask) >> 8;
      const std::uint32_t blue = pixel & image->blue_mask;
      row[x] = (red << 16) | (green << 8) | blue;
    }
  }
  cairo_surface_mark_dirty(surface);
  XDestroyImage(image);
  const cairo_status_t status = cairo_surface_write_to_png(surface, pngPath.c_str());
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS;
}

}  // namespace lumarex::testing
