#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "runner/window_geometry.hpp"

namespace lumarex::runner {

// What window-state.ini holds: the normal size, the position where the
// display tells it (X11), and whether the window was maximized.
struct WindowStateRecord {
  int width = 0;
  int height = 0;
  std::optional<Point> position;
  bool maximized = false;

  bool operator==(const WindowStateRecord&) const = default;
};

// The file is a few lines; anything larger was not written by the runner.
inline constexpr std::size_t kWindowStateMaxBytes = 64 * 1024;

// The record in a key file of version 1 with a width and a height; nothing
// for any other text. A position needs both X and Y; Maximized defaults to
// false.
std::optional<WindowStateRecord> parse_window_state(std::string_view text);

}  // namespace lumarex::runner
