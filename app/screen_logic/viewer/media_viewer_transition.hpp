#pragma once

#include <chrono>
#include <optional>

#include "screen_logic/viewer/zoom_geometry.hpp"

// The viewer route's opening and closing: the page grows out of the tile
// that was clicked through a rounded window over a darkening scrim, and
// shrinks back into the same rectangle when it closes.
namespace lumarex {

inline constexpr std::chrono::milliseconds kMediaViewerOpenDuration{220};
inline constexpr std::chrono::milliseconds kMediaViewerCloseDuration{360};
inline constexpr double kMediaViewerStartRadius = 18;
inline constexpr double kMediaViewerScrimAlpha = 0.34;
// The scrim stays clear until the animation value passes this.
inline constexpr double kMediaViewerScrimStart = 0.08;

// Where the window starts: the tile's rectangle when it has an area (even
// partly off-screen), else a centred rectangle 48 % × 32 % of the screen.
ViewerRect resolveBeginRect(ViewerSize screen, std::optional<ViewerRect> source);

// One frame of the transition.
struct MediaViewerTransitionFrame {
  // The part of the full-size page that shows, in screen coordinates.
  ViewerRect window;
  double radius = 0;
  // Alpha of the black scrim over the route below.
  double scrimAlpha = 0;

  bool operator==(const MediaViewerTransitionFrame&) const = default;
};

// The frame at animation value `v` (0 closed, 1 open; linear in time both
// ways, so the close retraces the opening's path).
MediaViewerTransitionFrame mediaViewerTransitionFrame(double v, ViewerRect begin, ViewerSize screen);

}  // namespace lumarex
