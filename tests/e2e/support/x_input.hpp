#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opaque Xlib display, so that users of this header do not pull in Xlib's
// macros (None, Status, Bool, ...).
struct _XDisplay;

namespace lumarex::testing {

// Real input to, and pictures of, one X display through the XTEST
// extension: the app under test sees the same events a user's mouse and
// keyboard send, at screen positions.
class XInput {
 public:
  // Connects to `display` (":5", ...); see `ready()`.
  explicit XInput(const std::string& display);
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  // True when the display is open and has the XTEST extension; otherwise
  // `problem()` says which is missing and every action answers false.
  bool ready() const { return display_ != nullptr; }
  const std::string& problem() const { return problem_; }

  // Moves the pointer to (x, y) on the screen and clicks `button`
  // (1 primary, 2 middle, 3 secondary).
  bool click(int x, int y, int button = 1);
  // Moves the pointer to (x, y) and holds `button` down until `buttonUp`:
  // a long press lasts as long as the caller waits between the two.
  bool buttonDown(int x, int y, int button = 1);
  bool buttonUp(int button = 1);
  // Moves the pointer to (x, y) without a click.
  bool moveTo(int x, int y);
  // Presses and releases a key by its keysym name ("Right", "Escape",
  // "Return", "a"), holding modifiers named before it with '+'
  // ("Control_L+a", "Shift_L+Tab"). False for an unknown name.
  bool key(const std::string& chord);
  // Types printable ASCII text key by key, with Shift where the keyboard
  // map needs it. False (after typing what came before) at a character
  // the keyboard map lacks.
  bool type(const std::string& text);
  // Writes the whole screen as a PNG file.
  bool screenshot(const std::string& pngPath);
  // The colours (0xRRGGBB, row by row) of a rectangle of the screen, quickly
  // enough to follow a playing video; empty when the rectangle is off screen.
  std::vector<std::uint32_t> pixels(int x, int y, int width, int height);

 private:
  bool pressSymbol(unsigned long symbol, bool down);

  _XDisplay* display_ = nullptr;
  std::string problem_;
};

}  // namespace lumarex::testing
