/*
 * Sorts pointer events into gestures and taps and passes them to the zoom surface model. Calls to
 * feed go by event type to a handler, and begin, update and end wrap the model's gestureStart,
 * gestureUpdate and gestureEnd. One gesture runs at a time, and active_ records which kind of
 * input owns it. A finished tap waits in pendingTap_ until a later press or advanceTo decides
 * whether it was single. Event times and the time given to advanceTo are compared with each other,
 * so they must come from one clock.
 */
#include "screen_logic/viewer/zoom_gesture_adapter.hpp"

#include <cmath>

namespace lumarex {
namespace {

// Release velocity is measured over the last stretch of movement only, so a
// finger that stopped before lifting does not glide.
constexpr double kVelocityWindowMs = 100;

PointerKind kindFor(InputSource source) {
  switch (source) {
    case InputSource::mouse:
      return PointerKind::mouse;
    case InputSource::touchpad:
      return PointerKind::touchpad;
    case InputSource::touchscreen:
      return PointerKind::touch;
    case InputSource::pen:
      return PointerKind::stylus;
    case InputSource::eraser:
      return PointerKind::invertedStylus;
  }
  return PointerKind::mouse;
}

double distance(ViewerPoint a, ViewerPoint b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

// The model is kept by reference and must outlive the adapter.
ZoomGestureAdapter::ZoomGestureAdapter(ZoomSurfaceModel& model, ZoomGestureSettings settings)
    : model_(model), settings_(settings) {}

void ZoomGestureAdapter::feed(const PointerEvent& event) {
  switch (event.type) {
    case PointerEventType::press:
      press(event);
      break;
    case PointerEventType::motion:
      motion(event);
      break;
    case PointerEventType::release:
      release(event);
      break;
    case PointerEventType::cancel:
      cancel();
      break;
    case PointerEventType::scroll:
      scroll(event);
      break;
    case PointerEventType::scrollStop:
      if (active_ == Active::trackpadPan) end(event.timeMs);
      break;
    case PointerEventType::pinchBegin:
    case PointerEventType::pinchUpdate:
    case PointerEventType::pinchEnd:
      pinch(event);
      break;
  }
}

void ZoomGestureAdapter::press(const PointerEvent& event) {
  // A trackpad gesture is closed first, so that the model gets its gestureEnd before the pointers
  // can start another gesture.
  if (active_ == Active::trackpadPan || active_ == Active::trackpadPinch) end(event.timeMs);
  const ViewerPoint at{event.x, event.y};
  const bool first = pointers_.empty();
  pointers_[event.sequence] = at;
  if (first) {
    pressSource_ = event.source;
    pressPosition_ = at;
    pressMs_ = event.timeMs;
    pressMoved_ = false;
    pressMultiple_ = false;
    // Both limits are inclusive: with 400 ms, a tap released at 1000 pairs with a press at 1400
    // but not at 1401. The test of pendingTap_ must come first because nearPendingTap dereferences
    // it.
    secondTap_ = pendingTap_ && event.timeMs - pendingTap_->releaseMs <= settings_.doubleClickMs &&
                 nearPendingTap(at, event.source);
    // A press that cannot complete a double tap settles the earlier tap as
    // a single one now.
    if (pendingTap_ && !secondTap_) model_.tap();
    pendingTap_.reset();
    return;
  }
  // A second pointer rules out a tap for the rest of this press.
  pressMultiple_ = true;
  secondTap_ = false;
  if (active_ == Active::pointers) {
    rebase(event.timeMs);
  } else {
    begin(Active::pointers, kindFor(pressSource_), focal(), event.timeMs);
    // gestureStart carries no pointer count, so an update without movement tells the model at once
    // that several pointers are down.
    update(focal(), 1, static_cast<int>(pointers_.size()), event.timeMs);
  }
}

void ZoomGestureAdapter::motion(const PointerEvent& event) {
  const auto found = pointers_.find(event.sequence);
  // Movement without a press, such as a hovering mouse, has no entry and is ignored.
  if (found == pointers_.end()) return;
  found->second = {event.x, event.y};
  if (active_ == Active::none) {
    if (pointers_.size() != 1 || distance(found->second, pressPosition_) < settings_.dragThreshold) return;
    pressMoved_ = true;
    // Starting at the press position puts the travel below the threshold into the first delta: a
    // press at x 100 and a motion to 109 pan by 9, not by 1.
    begin(Active::pointers, kindFor(pressSource_), pressPosition_, pressMs_);
  }
  if (active_ != Active::pointers) return;
  const int count = static_cast<int>(pointers_.size());
  // The scale is relative to the gesture's start and continues from scaleBase_. With a base of 1.5
  // and a span grown from 80 to 120 it is 1.5 * 120 / 80 = 2.25. A single pointer keeps the base,
  // and a starting span of 0 is never divided by.
  const double scale = count >= 2 && spanStart_ > 0 ? scaleBase_ * span() / spanStart_ : scaleBase_;
  update(focal(), scale, count, event.timeMs);
}

void ZoomGestureAdapter::release(const PointerEvent& event) {
  const auto found = pointers_.find(event.sequence);
  if (found == pointers_.end()) return;
  pointers_.erase(found);
  if (active_ == Active::pointers) {
    if (pointers_.empty()) {
      end(event.timeMs);
    } else {
      rebase(event.timeMs);
    }
    return;
  }
  // A tap needs the last pointer lifted after a press that neither dragged nor had company.
  if (!pointers_.empty() || pressMoved_ || pressMultiple_) return;
  if (secondTap_) {
    secondTap_ = false;
    model_.doubleTap(pressPosition_);
  } else {
    pendingTap_ = PendingTap{event.timeMs, pressPosition_, pressSource_};
  }
}

// Drops a waiting tap without reporting it and ends a running gesture with zero velocity, so
// nothing glides.
void ZoomGestureAdapter::cancel() {
  pointers_.clear();
  pendingTap_.reset();
  secondTap_ = false;
  if (active_ != Active::none) {
    samples_.clear();
    active_ = Active::none;
    model_.gestureEnd({});
  }
}

void ZoomGestureAdapter::scroll(const PointerEvent& event) {
  if (active_ == Active::pointers || active_ == Active::trackpadPinch) return;
  const ViewerPoint at{event.x, event.y};
  if (event.source == InputSource::touchpad) {
    if (active_ != Active::trackpadPan) begin(Active::trackpadPan, PointerKind::touchpad, at, event.timeMs);
    lastScrollMs_ = event.timeMs;
    const double k = settings_.trackpadPixelsPerUnit;
    // The pointer stands still while a trackpad scrolls, so an imagined focal point is moved
    // against the scroll instead. At 10 pixels per unit, a dy of 2 moves it, and the content, up
    // by 20.
    update({lastFocal_.x - event.dx * k, lastFocal_.y - event.dy * k}, 1, 1, event.timeMs);
    return;
  }
  // A wheel: one notch up zooms in by one step about the pointer.
  if (event.dy == 0) return;
  if (active_ == Active::trackpadPan) end(event.timeMs);
  model_.gestureStart(PointerKind::mouse);
  // A notch up has dy -1 and gives 1.25, a notch down gives 1 / 1.25 = 0.8. Each event is a
  // complete gesture, so the factor applies to the scale reached by the previous one.
  model_.gestureUpdate({std::pow(settings_.wheelStep, -event.dy), at, {}, 1});
  model_.gestureEnd({});
}

void ZoomGestureAdapter::pinch(const PointerEvent& event) {
  const ViewerPoint at{event.x, event.y};
  switch (event.type) {
    case PointerEventType::pinchBegin:
      if (active_ == Active::pointers) return;
      if (active_ == Active::trackpadPan) end(event.timeMs);
      // A repeated begin closes the pinch before it, which keeps starts and ends paired.
      if (active_ == Active::trackpadPinch) end(event.timeMs);
      begin(Active::trackpadPinch, PointerKind::touchpad, at, event.timeMs);
      break;
    case PointerEventType::pinchUpdate:
      // The count of 2 keeps the model from reading a pinch as a pull-down or an edge swipe.
      if (active_ == Active::trackpadPinch) update(at, event.scale, 2, event.timeMs);
      break;
    default:
      if (active_ == Active::trackpadPinch) end(event.timeMs);
      break;
  }
}

void ZoomGestureAdapter::begin(Active kind, PointerKind pointerKind, ViewerPoint focalPoint, double timeMs) {
  active_ = kind;
  lastFocal_ = focalPoint;
  scaleBase_ = 1;
  lastScale_ = 1;
  spanStart_ = span();
  samples_.clear();
  samples_.push_back({timeMs, focalPoint});
  model_.gestureStart(pointerKind);
}

void ZoomGestureAdapter::update(ViewerPoint focalPoint, double scale, int pointerCount, double timeMs) {
  const ViewerPoint delta{focalPoint.x - lastFocal_.x, focalPoint.y - lastFocal_.y};
  lastFocal_ = focalPoint;
  lastScale_ = scale;
  // Old samples leave from the front, but two are kept however old they are; releaseVelocity
  // checks the ages again.
  samples_.push_back({timeMs, focalPoint});
  while (samples_.size() > 2 && samples_.front().timeMs < timeMs - kVelocityWindowMs) samples_.pop_front();
  model_.gestureUpdate({scale, focalPoint, delta, pointerCount});
}

void ZoomGestureAdapter::end(double timeMs) {
  // The velocity has to be taken before the samples are cleared.
  const auto velocity = releaseVelocity(timeMs);
  active_ = Active::none;
  samples_.clear();
  model_.gestureEnd(velocity);
}

// With fingers at x 100 and 300 the focal point is 200; lifting the second moves it to 100.
// Restarting the focal point, span and samples here keeps that jump of 100 out of both the next
// delta and the release velocity.
void ZoomGestureAdapter::rebase(double timeMs) {
  lastFocal_ = focal();
  scaleBase_ = lastScale_;
  spanStart_ = span();
  samples_.clear();
  samples_.push_back({timeMs, lastFocal_});
  model_.gestureUpdate({lastScale_, lastFocal_, {}, static_cast<int>(pointers_.size())});
}

ViewerPoint ZoomGestureAdapter::focal() const {
  if (pointers_.empty()) return lastFocal_;
  ViewerPoint sum;
  for (const auto& [sequence, at] : pointers_) {
    sum.x += at.x;
    sum.y += at.y;
  }
  const auto n = static_cast<double>(pointers_.size());
  return {sum.x / n, sum.y / n};
}

// The mean distance of the pointers from their focal point.
double ZoomGestureAdapter::span() const {
  // A span of 0 tells motion that there is no pinch to measure.
  if (pointers_.size() < 2) return 0;
  const auto centre = focal();
  double total = 0;
  for (const auto& [sequence, at] : pointers_) total += distance(at, centre);
  return total / static_cast<double>(pointers_.size());
}

// Divides the travel between the oldest and newest samples inside the window by their time, in
// pixels per second: 80 px in 80 ms gives 1000.
ViewerPoint ZoomGestureAdapter::releaseVelocity(double timeMs) const {
  const Sample* first = nullptr;
  for (const auto& sample : samples_) {
    if (sample.timeMs >= timeMs - kVelocityWindowMs) {
      first = &sample;
      break;
    }
  }
  if (!first || samples_.empty()) return {};
  const auto& last = samples_.back();
  const double elapsed = last.timeMs - first->timeMs;
  // A pause of more than 50 ms before the release, or samples less than 1 ms apart, counts as no
  // velocity.
  if (elapsed < 1 || timeMs - last.timeMs > kVelocityWindowMs / 2) return {};
  return {(last.focal.x - first->focal.x) / elapsed * 1000, (last.focal.y - first->focal.y) / elapsed * 1000};
}

// Requires pendingTap_ to be set. The source of the new press picks the distance, not that of the
// first tap.
bool ZoomGestureAdapter::nearPendingTap(ViewerPoint at, InputSource source) const {
  const bool finger = source == InputSource::touchscreen || source == InputSource::pen || source == InputSource::eraser;
  return distance(at, pendingTap_->position) <= (finger ? settings_.doubleTapDistance : settings_.doubleClickDistance);
}

void ZoomGestureAdapter::advanceTo(double nowMs) {
  if (pendingTap_ && nowMs - pendingTap_->releaseMs > settings_.doubleClickMs) {
    pendingTap_.reset();
    model_.tap();
  }
  // Ending a quiet pan before the model advances lets it settle within the same call.
  if (active_ == Active::trackpadPan && nowMs - lastScrollMs_ > settings_.trackpadQuietMs) end(nowMs);
  model_.advanceTo(nowMs);
}

// Waiting taps and quiet pans run out only in advanceTo, so it must be called for as long as this
// is true.
bool ZoomGestureAdapter::needsFrames() const noexcept {
  return pendingTap_.has_value() || active_ == Active::trackpadPan || model_.needsFrames();
}

}  // namespace lumarex
