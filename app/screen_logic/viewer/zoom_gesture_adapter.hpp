#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "screen_logic/viewer/zoom_surface_model.hpp"

// Turns the canvas's raw pointer events into the zoom surface's gestures, in
// one place: pans, pinches about the focal point, wheel zoom about the
// pointer, trackpad pans and pinches, single taps held back until they are
// known not to start a double tap, and the release velocity. The canvas only
// translates toolkit events into PointerEvent, so every decision here is
// tested without a display (a test display has no touchscreen).
namespace lumarex {

// The device kind the toolkit reports for the event's source device.
enum class InputSource { mouse, touchpad, touchscreen, pen, eraser };

enum class PointerEventType {
  press,
  motion,
  release,
  cancel,
  // A smooth scroll step: one wheel notch is 1; trackpad steps are
  // fractions of that.
  scroll,
  // The trackpad reports that the fingers left it.
  scrollStop,
  pinchBegin,
  pinchUpdate,
  pinchEnd,
};

struct PointerEvent {
  PointerEventType type = PointerEventType::motion;
  InputSource source = InputSource::mouse;
  // Tells the fingers of a touchscreen apart; 0 for everything else.
  std::uint64_t sequence = 0;
  // In viewport coordinates (logical pixels).
  double x = 0;
  double y = 0;
  double dx = 0;
  double dy = 0;
  // A trackpad pinch's scale since it began.
  double scale = 1;
  double timeMs = 0;
};

struct ZoomGestureSettings {
  // The desktop's double-click time and distance; a finger gets a wider
  // distance than a mouse.
  double doubleClickMs = 400;
  double doubleClickDistance = 5;
  double doubleTapDistance = 40;
  // Movement before a press becomes a drag.
  double dragThreshold = 8;
  // One wheel notch zooms by this factor.
  double wheelStep = 1.25;
  // Logical pixels per trackpad scroll unit.
  double trackpadPixelsPerUnit = 10;
  // A trackpad pan without a stop report ends after this quiet time.
  double trackpadQuietMs = 150;
};

class ZoomGestureAdapter {
 public:
  explicit ZoomGestureAdapter(ZoomSurfaceModel& model, ZoomGestureSettings settings = {});

  void feed(const PointerEvent& event);
  // Fires a single tap whose double-tap window passed, ends a trackpad pan
  // that went quiet, and moves the model's clock.
  void advanceTo(double nowMs);
  bool needsFrames() const noexcept;

 private:
  struct Sample {
    double timeMs;
    ViewerPoint focal;
  };
  struct PendingTap {
    double releaseMs;
    ViewerPoint position;
    InputSource source;
  };
  enum class Active { none, pointers, trackpadPan, trackpadPinch };

  void press(const PointerEvent& event);
  void motion(const PointerEvent& event);
  void release(const PointerEvent& event);
  void cancel();
  void scroll(const PointerEvent& event);
  void pinch(const PointerEvent& event);

  void begin(Active kind, PointerKind pointerKind, ViewerPoint focal, double timeMs);
  void update(ViewerPoint focal, double scale, int pointerCount, double timeMs);
  void end(double timeMs);
  // A finger added or lifted: the scale and the focal point continue from
  // where they were.
  void rebase(double timeMs);
  ViewerPoint focal() const;
  double span() const;
  ViewerPoint releaseVelocity(double timeMs) const;
  bool nearPendingTap(ViewerPoint at, InputSource source) const;

  ZoomSurfaceModel& model_;
  ZoomGestureSettings settings_;

  std::map<std::uint64_t, ViewerPoint> pointers_;
  InputSource pressSource_ = InputSource::mouse;
  ViewerPoint pressPosition_;
  double pressMs_ = 0;
  bool pressMoved_ = false;
  bool pressMultiple_ = false;
  bool secondTap_ = false;
  std::optional<PendingTap> pendingTap_;

  Active active_ = Active::none;
  ViewerPoint lastFocal_;
  double scaleBase_ = 1;
  double spanStart_ = 0;
  double lastScale_ = 1;
  double lastScrollMs_ = 0;
  std::deque<Sample> samples_;
};

}  // namespace lumarex
