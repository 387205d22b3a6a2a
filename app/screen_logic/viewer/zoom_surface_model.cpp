/*
 * Keeps the zoom transform and the pull-down offset of one surface and changes them through
 * gestures, double taps, animations and layout changes. Gesture and animation steps go through
 * write, whose handler corrects the transform and reports zoom changes. A gesture's end only marks
 * the surface as settling; the next advanceTo starts a glide or an animation back into bounds.
 * Time comes from advanceTo alone, so animations move only while it is called. Updates and ends
 * without a preceding gestureStart are ignored.
 */
#include "screen_logic/viewer/zoom_surface_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumarex {
namespace {

double lerp(double a, double b, double t) {
  return a + (b - a) * t;
}

ZoomableMediaSurfaceTransform lerp(const ZoomableMediaSurfaceTransform& a, const ZoomableMediaSurfaceTransform& b,
                                   double t) {
  return {lerp(a.s, b.s, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
}

double progressOf(double nowMs, double startMs, int durationMs) {
  // A duration of 0 counts as finished and avoids the division.
  if (durationMs <= 0) return 1;
  return std::clamp((nowMs - startMs) / durationMs, 0.0, 1.0);
}

bool mayPullDown(PointerKind kind) {
  return kind == PointerKind::touch || kind == PointerKind::stylus || kind == PointerKind::invertedStylus;
}

// The pan-and-zoom view's own limit: the viewport stays inside the content
// area grown by the boundary margin; an axis smaller than that is centred.
double withinBoundary(double t, double extent, double scale, double margin) {
  const double lo = extent - extent * scale - margin;
  const double hi = margin;
  // Happens when the content is much smaller than the viewport: extent 1000, scale 0.8 and margin
  // 64 give 136 and 64, so t becomes 100. std::clamp must not be called with its bounds in that
  // order. At scale 2 the range is -1064 to 64.
  if (lo > hi) return (extent - extent * scale) / 2;
  return std::clamp(t, lo, hi);
}

}  // namespace

ZoomSurfaceModel::ZoomSurfaceModel(ZoomSurfaceCallbacks callbacks, ZoomCarryPredictor* carryPredictor)
    : callbacks_(std::move(callbacks)) {
  setCarryPredictor(carryPredictor);
}

ZoomSurfaceModel::~ZoomSurfaceModel() {
  // Clears the predictor's pointer back to this surface, which would otherwise dangle.
  setCarryPredictor(nullptr);
}

void ZoomSurfaceModel::setCallbacks(ZoomSurfaceCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
}

void ZoomSurfaceModel::setCarryPredictor(ZoomCarryPredictor* predictor) {
  if (predictor == carryPredictor_) return;
  // Another surface may have claimed the old predictor since, so its link is cleared only while it
  // still points here.
  if (carryPredictor_ && carryPredictor_->surface_ == this) carryPredictor_->surface_ = nullptr;
  carryPredictor_ = predictor;
  if (carryPredictor_) carryPredictor_->surface_ = this;
}

void ZoomSurfaceModel::setContent(double aspectRatio, std::optional<ViewerSize> pixelSize,
                                  const std::string& contentKey) {
  const bool newKey = contentKey != contentKey_;
  aspectRatio_ = aspectRatio;
  pixelSize_ = pixelSize;
  contentKey_ = contentKey;
  recomputeGeometry();
  // The same key with a new size or aspect ratio keeps the zoom; only a new key resets it, and
  // without calling onZoomChanged.
  if (newKey) {
    resetTransform(false);
    resetDismiss();
  }
}

void ZoomSurfaceModel::setDevicePixelRatio(double ratio) {
  devicePixelRatio_ = ratio > 0 ? ratio : 1;
  recomputeGeometry();
}

void ZoomSurfaceModel::setViewport(ViewerSize viewport) {
  if (viewport == geometry_.viewport) return;
  // The carry needs the old geometry, which recomputeGeometry overwrites.
  const SurfaceGeometry before = geometry_;
  geometry_.viewport = viewport;
  recomputeGeometry();
  if (zoomed_) carryZoomAcrossViewportChange(before);
}

void ZoomSurfaceModel::setCurrent(bool current) {
  // Only the change from current to not current resets the surface; repeated calls do nothing.
  const bool leaving = current_ && !current;
  current_ = current;
  if (leaving) {
    resetTransform(true);
    resetDismiss();
  }
}

void ZoomSurfaceModel::recomputeGeometry() {
  // The viewport is an input kept inside the geometry being replaced, so a new one must be stored
  // there before this runs.
  geometry_ = surfaceGeometry(geometry_.viewport, aspectRatio_, pixelSize_, devicePixelRatio_);
}

// A guarded write stores the transform exactly as given. An unguarded one also runs the handler,
// and writing_ stops a callback's own write from starting the handler again.
void ZoomSurfaceModel::write(const ZoomableMediaSurfaceTransform& transform, bool guarded) {
  transform_ = transform;
  if (guarded || writing_) return;
  writing_ = true;
  handleTransformChanged();
  writing_ = false;
}

void ZoomSurfaceModel::handleTransformChanged() {
  // After a viewport change during a gesture, the next step is replaced by the carried transform,
  // so that step cannot undo the carry.
  if (interacting_ && heldCarry_) {
    transform_ = *heldCarry_;
    return;
  }
  const bool zoomed = transform_.s > kZoomedAbove;
  if (zoomed != zoomed_) setZoomedFlag(zoomed);
  // Animated values are not corrected here: advanceTo clamps a glide itself, and other animations
  // run straight to their target.
  if (zoomAnimation_) return;
  if (interacting_) {
    // During a gesture only axes that fit are centred, so the content may be pulled past its
    // edges. In a pull-down the content is held within its edges while the page moves.
    if (auto clamped = clampedTransform(geometry_, transform_, intent_ == DragIntent::dismiss)) transform_ = *clamped;
    return;
  }
  // Content left out of bounds by a gesture stays there until settle animates it back; clamping
  // here would make it jump.
  if (settling_ || geometry_.viewport.empty()) return;
  if (rest_) {
    // While rest_ is set, a stray write is put back to the resting transform. Code that means to
    // move the content must call stopZoomAnimation first.
    if (transform_ != *rest_) transform_ = *rest_;
  } else if (auto clamped = clampedTransform(geometry_, transform_)) {
    transform_ = *clamped;
  }
}

void ZoomSurfaceModel::setZoomedFlag(bool zoomed) {
  zoomed_ = zoomed;
  if (callbacks_.onZoomChanged) callbacks_.onZoomChanged(zoomed);
}

void ZoomSurfaceModel::gestureStart(PointerKind kind) {
  interacting_ = true;
  edgeAccumulator_ = 0;
  updated_ = false;
  pinched_ = false;
  carryFactor_ = 1;
  heldCarry_.reset();
  glideVelocity_.reset();
  pointerKind_ = kind;
  // The scale in each update is relative to this value, not to the update before.
  gestureStartScale_ = transform_.s;
  stopZoomAnimation();

  // A spring-back cut short by a new touch would leave the page shifted.
  if (dismissAnimation_ && !dismissAnimation_->dismissWhenDone) {
    const double target = dismissAnimation_->to;
    dismissAnimation_.reset();
    setDismissOffset(target);
  }
  dismissAnimation_.reset();
  // A pull-down is possible only with an onDismiss callback, no dismissal under way and a finger
  // or pen.
  intent_ = callbacks_.onDismiss && !dismissing_ && mayPullDown(kind) ? DragIntent::undecided : DragIntent::other;
  intentMovement_ = {};
  dragDistance_ = 0;

  if (callbacks_.onInteractionStart) callbacks_.onInteractionStart();
}

// Adds the pan, then scales about the focal point so that the content under it stays put. Going
// from scale 1 to 2 at focal x 300 with tx 0 gives 300 + (0 - 300) * 2 = -300, and content point
// 300 is still drawn at 300. The target comes from the starting scale, so a pinch beyond the limit
// returns along the same path.
ZoomableMediaSurfaceTransform ZoomSurfaceModel::viewStep(const ZoomGestureUpdate& update) const {
  const double s = transform_.s;
  const double target = std::clamp(gestureStartScale_ * update.scale, geometry_.minScale, geometry_.maxScale);
  const double g = s > 0 ? target / s : 1;
  const auto& f = update.focal;
  const double tx = f.x + (transform_.tx + update.focalDelta.x - f.x) * g;
  const double ty = f.y + (transform_.ty + update.focalDelta.y - f.y) * g;
  const double margin = boundaryMargin();
  return {target, withinBoundary(tx, geometry_.viewport.width, target, margin),
          withinBoundary(ty, geometry_.viewport.height, target, margin)};
}

void ZoomSurfaceModel::gestureUpdate(const ZoomGestureUpdate& update) {
  if (!interacting_) return;
  write(viewStep(update), false);
  updated_ = true;
  // Stays set until the next gesture, so one that has zoomed at any point does not glide.
  if (std::abs(update.scale - 1) > 1e-9) pinched_ = true;
  applyGestureCarry(update);
  // Movement claimed by the pull-down must not also count towards an edge swipe.
  if (!updateDragIntent(update)) updateEdge(update);
}

void ZoomSurfaceModel::applyGestureCarry(const ZoomGestureUpdate& update) {
  if (heldCarry_) {
    // This update was already replaced by the carried transform; the ones after it apply normally.
    heldCarry_.reset();
    return;
  }
  if (!pinched_ || carryFactor_ == 1) return;
  const double s = transform_.s;
  // viewStep works from the scale before the viewport change, so the carry is multiplied in again
  // on each pinch update. A gesture begun at 2 and carried to 1.5 has factor 0.75; a pinch of 1.2
  // gives 2.4 in viewStep and 1.8 here.
  const double target = std::clamp(carryFactor_ * s, geometry_.minScale, geometry_.maxScale);
  const double g = target / s;
  if (std::abs(g - 1) < 1e-9) return;
  const auto& f = update.focal;
  ZoomableMediaSurfaceTransform scaled{target, f.x + (transform_.tx - f.x) * g, f.y + (transform_.ty - f.y) * g};
  write(clampedTransform(geometry_, scaled, false).value_or(scaled), true);
}

// Returns true when the pull-down has taken the movement. The choice is made once per gesture:
// after it becomes other, the gesture cannot turn into a pull-down.
bool ZoomSurfaceModel::updateDragIntent(const ZoomGestureUpdate& update) {
  if (intent_ == DragIntent::other) return false;
  if (update.pointerCount > 1) {
    if (intent_ == DragIntent::dismiss) animateDismissOffset(0, kDismissSpringBackMs, easeOutCubic, false);
    intent_ = DragIntent::other;
    return false;
  }
  if (intent_ == DragIntent::undecided) {
    intentMovement_.x += update.focalDelta.x;
    intentMovement_.y += update.focalDelta.y;
    if (std::hypot(intentMovement_.x, intentMovement_.y) < kIntentDecisionDistance) return false;
    const double dx = intentMovement_.x;
    const double dy = intentMovement_.y;
    static const double steep = std::tan(60 * std::numbers::pi / 180);
    // The movement must point down within 30 degrees of vertical: with 10 px sideways it needs
    // more than 17.3 px down. Zoomed content must also show its top, or the drag is an ordinary
    // pan.
    if (dy > 0 && dy > std::abs(dx) * steep && (!zoomed_ || isAtTopEdge(geometry_, transform_))) {
      intent_ = DragIntent::dismiss;
      // Counts the travel spent on deciding, so the page catches up with the finger.
      dragDistance_ = dy;
      // The view may already have panned zoomed content: the page moves
      // instead.
      if (auto clamped = clampedTransform(geometry_, transform_)) write(*clamped, true);
    } else {
      intent_ = DragIntent::other;
      return false;
    }
  } else {
    dragDistance_ += update.focalDelta.y;
  }
  // Clamping the sum itself means that pushing up past the start builds no debt, and the next
  // movement down shows at once.
  dragDistance_ = std::max(0.0, dragDistance_);
  setDismissOffset(0.6 * dragDistance_);
  return true;
}

void ZoomSurfaceModel::updateEdge(const ZoomGestureUpdate& update) {
  if (update.pointerCount > 1 || !zoomed_) {
    edgeAccumulator_ = 0;
    return;
  }
  const double dx = update.focalDelta.x;
  if (dx == 0) return;
  if (!isAtHorizontalEdge(geometry_, transform_, dx)) {
    edgeAccumulator_ = 0;
    return;
  }
  // Sums signed movement made at the edge, so a reversal takes away from it and leaving the edge
  // starts over. Positive movement leads to the previous item. The reset after a hand-off requires
  // the full distance again before another.
  edgeAccumulator_ += dx;
  if (edgeAccumulator_ > kEdgeHandOff) {
    edgeAccumulator_ = 0;
    if (callbacks_.onZoomedEdgeSwipePrevious) callbacks_.onZoomedEdgeSwipePrevious();
  } else if (edgeAccumulator_ < -kEdgeHandOff) {
    edgeAccumulator_ = 0;
    if (callbacks_.onZoomedEdgeSwipeNext) callbacks_.onZoomedEdgeSwipeNext();
  }
}

void ZoomSurfaceModel::gestureEnd(ViewerPoint velocity) {
  if (!interacting_) return;
  interacting_ = false;
  heldCarry_.reset();
  edgeAccumulator_ = 0;
  const double speed = std::hypot(velocity.x, velocity.y);
  if (zoomed_ && updated_ && !pinched_ && speed >= kMinGlideSpeed) glideVelocity_ = velocity;
  endDragIntent(velocity);
  settling_ = true;
  if (callbacks_.onInteractionEnd) callbacks_.onInteractionEnd();
}

void ZoomSurfaceModel::endDragIntent(ViewerPoint velocity) {
  if (intent_ != DragIntent::dismiss) return;
  intent_ = DragIntent::other;
  const double threshold = dismissThreshold(geometry_.viewport.height);
  // A fast downward release needs less distance than a slow one, but still some, so a mere flick
  // does not close the viewer.
  if (dragDistance_ >= threshold || (velocity.y >= kDismissFlingSpeed && dragDistance_ >= kDismissFlingDistance)) {
    dismissing_ = true;
    // Adding the viewport height to the current offset slides the page fully out of view from
    // wherever it is.
    animateDismissOffset(dismissOffset_ + geometry_.viewport.height, kDismissSlideOutMs, easeInCubic, true);
  } else {
    animateDismissOffset(0, kDismissSpringBackMs, easeOutCubic, false);
  }
}

void ZoomSurfaceModel::settle() {
  settling_ = false;
  const auto velocity = glideVelocity_;
  glideVelocity_.reset();
  if (interacting_ || zoomAnimation_ || geometry_.viewport.empty()) return;
  // The glide starts only from a position within bounds. Otherwise the velocity is dropped and the
  // content returns to its edge.
  if (velocity && !clampedTransform(geometry_, transform_)) {
    startGlide(*velocity);
  } else if (auto clamped = clampedTransform(geometry_, transform_)) {
    animateTo(*clamped);
  }
}

void ZoomSurfaceModel::startGlide(ViewerPoint velocity) {
  // Both axes share one duration taken from the combined speed. The target may lie out of bounds,
  // as advanceTo clamps each step.
  const int duration = glideDurationMs(std::hypot(velocity.x, velocity.y));
  if (duration <= 0) return;
  zoomAnimation_ = ZoomAnimation{
      transform_, {transform_.s, glideTarget(transform_.tx, velocity.x), glideTarget(transform_.ty, velocity.y)},
      nowMs_,     duration,
      decelerate, true};
}

void ZoomSurfaceModel::animateTo(const ZoomableMediaSurfaceTransform& target) {
  stopZoomAnimation();
  // The start time is that of the latest advanceTo, so time passed since then already counts as
  // part of the animation.
  zoomAnimation_ = ZoomAnimation{transform_, target, nowMs_, kZoomAnimationMs, easeOutCubic, false};
}

void ZoomSurfaceModel::stopZoomAnimation() {
  zoomAnimation_.reset();
  // The resting transform goes too, or the handler would pull later writes back to it.
  rest_.reset();
}

void ZoomSurfaceModel::tap() {
  if (callbacks_.onTap) callbacks_.onTap();
}

void ZoomSurfaceModel::doubleTap(ViewerPoint position) {
  if (geometry_.viewport.empty()) return;
  doubleTapPosition_ = position;
  // The preset is found from the scale actually shown, since a pinch may have moved it away from
  // preset_.
  const auto detected = detectPresetForCurrentScale(transform_.s, preset_, geometry_);
  if (detected) preset_ = *detected;
  preset_ = nextPreset(detected);
  animateTo(matrixForPreset(preset_, geometry_, transform_, doubleTapPosition_));
}

void ZoomSurfaceModel::animateDismissOffset(double target, int durationMs, double (*curve)(double),
                                            bool dismissWhenDone) {
  dismissAnimation_.reset();
  // Less than half a pixel is not worth animating; the offset lands at once, and a dismissal
  // finishes within this call.
  if (std::abs(dismissOffset_ - target) < 0.5) {
    setDismissOffset(target);
    if (dismissWhenDone) finishDismiss();
    return;
  }
  dismissAnimation_ = DismissAnimation{dismissOffset_, target, nowMs_, durationMs, curve, dismissWhenDone};
}

void ZoomSurfaceModel::setDismissOffset(double offset) {
  dismissOffset_ = offset;
  const double threshold = dismissThreshold(geometry_.viewport.height);
  // The page moves by 0.6 of the drag, so progress reaches 1 exactly when the drag reaches the
  // threshold. For a threshold of 200, an offset of 60 is 60 / 120 = 0.5.
  const double progress = std::clamp(offset / (threshold * 0.6), 0.0, 1.0);
  if (progress == lastProgress_) return;
  // Tiny steps go unreported but add up, because lastProgress_ keeps the last reported value.
  // Reaching 0 or 1 is reported however small the step.
  if (progress > 0 && progress < 1 && std::abs(progress - lastProgress_) < 0.001) return;
  lastProgress_ = progress;
  if (callbacks_.onDismissProgress) callbacks_.onDismissProgress(progress);
}

void ZoomSurfaceModel::finishDismiss() {
  if (callbacks_.onDismiss) callbacks_.onDismiss();
}

void ZoomSurfaceModel::advanceTo(double nowMs) {
  nowMs_ = nowMs;
  // Settling comes first so that the animation it starts is stepped in this same call.
  if (settling_) settle();
  if (notifyUnzoomedAfterFrame_) {
    notifyUnzoomedAfterFrame_ = false;
    if (!zoomed_ && callbacks_.onZoomChanged) callbacks_.onZoomChanged(false);
  }
  if (zoomAnimation_) {
    // Works on a copy, because write can call onZoomChanged and a callback that resets the surface
    // clears zoomAnimation_. The same reason is behind the second check below.
    const auto animation = *zoomAnimation_;
    const double t = progressOf(nowMs, animation.startMs, animation.durationMs);
    auto value = lerp(animation.from, animation.to, animation.curve(t));
    if (animation.glide) value = clampedTransform(geometry_, value).value_or(value);
    write(value, false);
    if (t >= 1 && zoomAnimation_) {
      zoomAnimation_.reset();
      // Pins the final transform until a gesture, a new animation or a reset releases it.
      rest_ = transform_;
    }
  }
  if (dismissAnimation_) {
    const auto animation = *dismissAnimation_;
    const double t = progressOf(nowMs, animation.startMs, animation.durationMs);
    setDismissOffset(lerp(animation.from, animation.to, animation.curve(t)));
    if (t >= 1) {
      // Cleared before finishDismiss, so that onDismiss finds no animation running.
      dismissAnimation_.reset();
      if (animation.dismissWhenDone) finishDismiss();
    }
  }
}

std::optional<ZoomableMediaSurfaceTransform> ZoomSurfaceModel::animationTarget() const {
  if (!zoomAnimation_) return std::nullopt;
  // A glide stops at the bounds it would pass.
  if (zoomAnimation_->glide) return clampedTransform(geometry_, zoomAnimation_->to).value_or(zoomAnimation_->to);
  return zoomAnimation_->to;
}

// After a gesture ends, settling_ alone keeps this true until advanceTo has run once.
bool ZoomSurfaceModel::needsFrames() const noexcept {
  return settling_ || zoomAnimation_ || dismissAnimation_ || notifyUnzoomedAfterFrame_;
}

void ZoomSurfaceModel::resetTransform(bool notify) {
  stopZoomAnimation();
  preset_ = ZoomPreset::contain;
  const bool wasZoomed = zoomed_;
  // Clearing the flag before the write keeps the handler from seeing a change, so notify alone
  // decides whether onZoomChanged is called.
  zoomed_ = false;
  write(ZoomableMediaSurfaceTransform::identity(), false);
  if (wasZoomed && notify && callbacks_.onZoomChanged) callbacks_.onZoomChanged(false);
}

void ZoomSurfaceModel::resetDismiss() {
  dismissAnimation_.reset();
  dismissing_ = false;
  intent_ = DragIntent::undecided;
  dragDistance_ = 0;
  setDismissOffset(0);
}

void ZoomSurfaceModel::carryZoomAcrossViewportChange(const SurfaceGeometry& before) {
  const auto carried = carriedTransform(before, geometry_, transform_);
  if (!carried) return;
  const double previousScale = transform_.s;
  stopZoomAnimation();
  // The write is guarded because the handler could clamp the carried transform or call
  // onZoomChanged in the middle of the layout change.
  write(*carried, true);
  const bool identity = *carried == ZoomableMediaSurfaceTransform::identity();
  if (interacting_) {
    // Several viewport changes in one gesture multiply: 0.75 and then 0.8 give 0.6.
    carryFactor_ *= carried->s / previousScale;
    heldCarry_ = *carried;
  } else if (!identity) {
    rest_ = *carried;
  }
  if (identity) {
    preset_ = ZoomPreset::contain;
    zoomed_ = false;
    // onZoomChanged(false) waits for the next advanceTo instead of running inside setViewport, and
    // is skipped if the content is zoomed again by then.
    notifyUnzoomedAfterFrame_ = true;
  }
}

}  // namespace lumarex
