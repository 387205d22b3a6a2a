#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/value.hpp"

namespace lumarex {

// Where the caption buttons go.
enum class WindowButtonSide { none, left, right };

// The caption buttons, in this order; on the wire each is its name.
enum class WindowButton { close, minimize, maximize };

// "WindowButtonSide.left", "WindowButton.close", ...
std::string toString(WindowButtonSide side);
std::string toString(WindowButton button);
// "close", "minimize", "maximize".
std::string wireName(WindowButton button);

// The window frame as the runner reports it. The default value is the
// neutral state the app keeps until the runner has reported.
struct WindowChromeState {
  bool customFrame = false;
  WindowButtonSide buttonSide = WindowButtonSide::none;
  bool nativeButtons = false;
  double buttonsInset = 0.0;
  std::vector<WindowButton> buttons;
  bool fullScreen = false;
  bool maximized = false;
  bool active = true;
  bool translucencyAvailable = false;

  // The app draws the caption buttons itself.
  bool drawsButtons() const { return customFrame && !nativeButtons && !buttons.empty(); }

  // Reads a frame-state map; every malformed or missing field falls back to
  // its neutral value. A value that is not a map gives the neutral state.
  static WindowChromeState fromMap(const engine::Value& map);
  // The map with the wire keys, in wire order.
  engine::Value toMap() const;
  // "WindowChromeState(" + the text of toMap() + ")".
  std::string toString() const;
  std::size_t hash() const;

  // Floats compare numerically (NaN equals nothing), buttons in order.
  bool operator==(const WindowChromeState&) const = default;
};

}  // namespace lumarex
