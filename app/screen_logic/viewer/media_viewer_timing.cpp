/*
 * Runs the viewer's overlay, wake hold and slideshow on three one-shot timers, each cancelled
 * before it is set again. Restarting the controls timer also renews the wake hold, so interaction
 * paths extend both. A slideshow step goes from scheduleNextSlideshowTick through tick to
 * advanceSlideshowTo. It then waits for the host: pageChanged after a slide,
 * slideshowTransitionCompleted after a fade or zoom, and that callback schedules the next step.
 * State is changed before timingChanged is called, so a host that reads it back sees the new
 * values.
 */
#include "screen_logic/viewer/media_viewer_timing.hpp"

#include <algorithm>

namespace lumarex {

double easeInOutCubic(double t) {
  // The two halves meet at 0.5 and mirror each other: 0.25 gives 0.0625 and 0.75 gives 0.9375.
  t = std::clamp(t, 0.0, 1.0);
  if (t < 0.5) return 4 * t * t * t;
  const double u = -2 * t + 2;
  return 1 - u * u * u / 2;
}

// The incoming picture ends at scale 1 for every kind, so nothing jumps when the live page
// replaces it. For zoomIn the outgoing one grows from 1 to 1.08 while the incoming one grows from
// 0.96 to 1.
SlideshowScales slideshowTransitionScales(SlideshowTransitionKind transition, double t) {
  switch (transition) {
    case SlideshowTransitionKind::zoomIn:
      return {1 + 0.08 * t, 0.96 + 0.04 * t};
    case SlideshowTransitionKind::zoomOut:
      return {1 - 0.08 * t, 1.04 - 0.04 * t};
    case SlideshowTransitionKind::slide:
    case SlideshowTransitionKind::fade:
      break;
  }
  return {1, 1};
}

MediaViewerTiming::MediaViewerTiming(Timers& timers, MediaViewerTimingHost& host) : timers_(timers), host_(host) {}

MediaViewerTiming::~MediaViewerTiming() {
  // The timer callbacks capture this, so none may outlive the object.
  dispose();
}

void MediaViewerTiming::dispose() {
  disposed_ = true;
  controlsTimer_.cancel();
  screenAwakeTimer_.cancel();
  slideshowTimer_.cancel();
}

void MediaViewerTiming::applySettings(const MediaViewerTimingSettings& settings) {
  if (disposed_) return;
  const bool first = !read_.has_value();
  const MediaViewerTimingSettings before = first ? MediaViewerTimingSettings{} : *read_;
  // Both copies are stored before any restart below, because the restarts read settings_.
  read_ = settings;
  settings_ = settings;
  // Hiding comes before the timer restart, which then sees a hidden overlay and sets no hide
  // timer.
  if (first && settings.overlayStartsHidden && controlsVisible_) {
    controlsVisible_ = false;
    host_.timingChanged();
  }
  if (first || settings.overlayTimeout != before.overlayTimeout) restartControlsTimer();
  // A new interval starts the current wait again from zero. A new transition kind needs no
  // restart, since advanceSlideshowTo reads it at each step.
  if (!first && settings.slideshowInterval != before.slideshowInterval && slideshowRunning_) {
    scheduleNextSlideshowTick();
  }
  if (first || settings.screenAwakeFor != before.screenAwakeFor ||
      settings.screenAwakeIndefinitely != before.screenAwakeIndefinitely) {
    restartScreenAwakeTimer();
  }
}

void MediaViewerTiming::mediaTap() {
  // This goes first because stopSlideshow can change controlsVisible_, which the branch then
  // reads.
  stopSlideshow();
  if (controlsVisible_) {
    hideControls();
  } else {
    showControls();
  }
}

void MediaViewerTiming::showControls() {
  if (!controlsVisible_) {
    controlsVisible_ = true;
    host_.timingChanged();
  }
  restartControlsTimer();
}

void MediaViewerTiming::hideControls() {
  if (!controlsVisible_) return;
  controlsTimer_.cancel();
  controlsVisible_ = false;
  host_.timingChanged();
}

// Holds are counted, so overlapping ones nest: after two begins, the first end leaves one hold and
// only the second restarts the timer.
void MediaViewerTiming::beginControlsHold(bool reveal) {
  controlsTimer_.cancel();
  const bool revealing = reveal && !controlsVisible_;
  ++controlsHolds_;
  if (revealing) {
    controlsVisible_ = true;
    host_.timingChanged();
  }
}

void MediaViewerTiming::endControlsHold() {
  if (controlsHolds_ > 0) {
    --controlsHolds_;
    if (controlsHolds_ > 0) return;
  }
  restartControlsTimer();
}

void MediaViewerTiming::restartControlsTimer() {
  // Renewed before the early return, so the wake hold is extended even when the overlay is hidden,
  // held or has no timeout.
  restartScreenAwakeTimer();
  controlsTimer_.cancel();
  if (disposed_ || !controlsVisible_ || controlsHolds_ > 0 || !settings_.overlayTimeout) return;
  controlsTimer_ = timers_.once(*settings_.overlayTimeout, [this] {
    if (!controlsVisible_) return;
    controlsVisible_ = false;
    host_.timingChanged();
  });
}

void MediaViewerTiming::restartScreenAwakeTimer() {
  screenAwakeTimer_.cancel();
  if (disposed_) return;
  // With neither setting the hold is released at once. If both are set, the indefinite one wins
  // and no timer runs.
  if (!settings_.screenAwakeIndefinitely && !settings_.screenAwakeFor) {
    setScreenAwake(false);
    return;
  }
  setScreenAwake(true);
  if (settings_.screenAwakeIndefinitely) return;
  screenAwakeTimer_ = timers_.once(*settings_.screenAwakeFor, [this] { setScreenAwake(false); });
}

void MediaViewerTiming::setScreenAwake(bool on) {
  // The host hears only real changes, although nearly every interaction comes through here.
  if (on == screenAwake_) return;
  screenAwake_ = on;
  host_.setScreenAwake(on);
}

void MediaViewerTiming::toggleSlideshow() {
  if (host_.itemCount() < 2) {
    host_.showSlideshowUnavailable();
    return;
  }
  if (slideshowRunning_) {
    stopSlideshow();
    return;
  }
  slideshowRunning_ = true;
  controlsVisible_ = false;
  controlsTimer_.cancel();
  host_.timingChanged();
  // Called directly because the overlay is now hidden and its timer is not restarted. The first
  // step follows after a full interval.
  restartScreenAwakeTimer();
  scheduleNextSlideshowTick();
}

void MediaViewerTiming::stopSlideshow() {
  slideshowTimer_.cancel();
  // Pointer and tap handlers call this freely; with nothing running it must leave the overlay as
  // it is.
  if (!slideshowRunning_ && !snapshot_) return;
  host_.stopSlideshowTransition();
  slideshowRunning_ = false;
  transitionActive_ = false;
  snapshot_.reset();
  controlsVisible_ = true;
  host_.timingChanged();
  restartControlsTimer();
}

void MediaViewerTiming::scheduleNextSlideshowTick() {
  slideshowTimer_.cancel();
  // While a transition runs no tick is set, since its completion schedules the next one.
  if (disposed_ || !slideshowRunning_ || host_.itemCount() < 2 || zoomed_ || transitionActive_) return;
  slideshowTimer_ = timers_.once(settings_.slideshowInterval, [this] { tick(); });
}

void MediaViewerTiming::tick() {
  if (disposed_ || !slideshowRunning_ || !host_.pagerHasClient()) return;
  host_.noteActivity();
  const int count = host_.itemCount();
  if (count < 2) return;
  // The modulo wraps the last item to the first: with 5 items, index 4 leads to 0.
  advanceSlideshowTo((host_.currentIndex() + 1) % count);
}

void MediaViewerTiming::advanceSlideshowTo(int target) {
  const int current = host_.currentIndex();
  const auto transition = settings_.slideshowTransition;
  // Only neighbours slide. In a list of two, going from 1 to 0 is still a slide; in a list of
  // five, going from 4 to 0 becomes a fade.
  if (transition == SlideshowTransitionKind::slide && (target == current + 1 || target == current - 1)) {
    host_.animatePagerTo(target, kSlideshowSlideDuration);
    return;
  }
  host_.stopSlideshowTransition();
  // Must be set before the jump below, or the resulting pageChanged would schedule a tick in the
  // middle of the transition.
  transitionActive_ = true;
  snapshot_ = SlideshowSnapshot{
      current, target, transition == SlideshowTransitionKind::slide ? SlideshowTransitionKind::fade : transition};
  host_.timingChanged();
  // The host takes its pictures of both pages before the pager moves.
  host_.runSlideshowTransition(kSlideshowTransitionDuration);
  host_.jumpPagerTo(target);
}

void MediaViewerTiming::slideshowTransitionCompleted() {
  // A completion that arrives after stopSlideshow has cleared the snapshot is ignored.
  if (disposed_ || !snapshot_) return;
  transitionActive_ = false;
  snapshot_.reset();
  host_.timingChanged();
  if (slideshowRunning_) scheduleNextSlideshowTick();
}

void MediaViewerTiming::pageChanged() {
  // Cleared first, because scheduleNextSlideshowTick refuses to run while zoomed.
  zoomed_ = false;
  if (slideshowRunning_ && !transitionActive_) scheduleNextSlideshowTick();
  restartControlsTimer();
}

void MediaViewerTiming::setZoomed(bool zoomed) {
  if (zoomed == zoomed_) return;
  zoomed_ = zoomed;
  if (zoomed && slideshowRunning_) stopSlideshow();
}

void MediaViewerTiming::pointerDown() {
  // The calls below may both do nothing when the overlay is hidden, so the wake hold is renewed
  // here on its own.
  restartScreenAwakeTimer();
  stopSlideshow();
  if (controlsVisible_) restartControlsTimer();
}

void MediaViewerTiming::mediaInteractionStart() {
  // One gesture takes at most one hold, and interactionHold_ remembers whether it did so that the
  // end releases only its own.
  if (!controlsVisible_ || interactionHold_) return;
  interactionHold_ = true;
  beginControlsHold(false);
}

void MediaViewerTiming::mediaInteractionEnd() {
  if (!interactionHold_) return;
  interactionHold_ = false;
  if (controlsVisible_ && controlsHolds_ > 0) endControlsHold();
}

void MediaViewerTiming::controlsInteraction() {
  if (controlsVisible_) restartControlsTimer();
}

}  // namespace lumarex
