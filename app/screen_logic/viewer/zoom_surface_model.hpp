#pragma once

#include <functional>
#include <optional>
#include <string>

#include "screen_logic/viewer/zoom_geometry.hpp"

// The state of one viewer page's zoom and pull-down surface: the transform
// the pan-and-zoom view applies to the content, the corrections made on top
// of it, the double-tap presets, the zoomed-edge hand-off to the pager, the
// pull-down to close, and the zoom carried across a resize. Time only moves
// through advanceTo(), so the canvas drives it from its frame clock and the
// tests from a plain number.
namespace lumarex {

class ZoomSurfaceModel;

// The one handle the viewer gives its current page: which surface is
// registered in it, if any.
class ZoomCarryPredictor {
 public:
  ZoomSurfaceModel* registered() const noexcept { return surface_; }

 private:
  friend class ZoomSurfaceModel;
  ZoomSurfaceModel* surface_ = nullptr;
};

// What the current one-finger gesture is, for pull-down purposes.
enum class DragIntent { undecided, dismiss, other };

// Where a gesture's pointers come from; only touch and styluses pull down.
enum class PointerKind { mouse, touchpad, touch, stylus, invertedStylus };

struct ZoomSurfaceCallbacks {
  std::function<void()> onTap;
  std::function<void()> onInteractionStart;
  std::function<void()> onInteractionEnd;
  std::function<void(bool)> onZoomChanged;
  std::function<void()> onZoomedEdgeSwipePrevious;
  std::function<void()> onZoomedEdgeSwipeNext;
  std::function<void(double)> onDismissProgress;
  // Pull-down closing exists only when this is given.
  std::function<void()> onDismiss;
};

// One update of a pan or zoom gesture.
struct ZoomGestureUpdate {
  // The scale factor since the gesture began (1 for a pan).
  double scale = 1;
  // The focal point in viewport coordinates and its movement since the
  // previous update.
  ViewerPoint focal;
  ViewerPoint focalDelta;
  int pointerCount = 1;
};

inline constexpr int kDismissSlideOutMs = 160;
inline constexpr int kDismissSpringBackMs = 180;
inline constexpr double kDismissFlingSpeed = 700;
inline constexpr double kDismissFlingDistance = 32;
inline constexpr double kEdgeHandOff = 150;
inline constexpr double kIntentDecisionDistance = 10;

class ZoomSurfaceModel {
 public:
  explicit ZoomSurfaceModel(ZoomSurfaceCallbacks callbacks = {}, ZoomCarryPredictor* carryPredictor = nullptr);
  ~ZoomSurfaceModel();
  ZoomSurfaceModel(const ZoomSurfaceModel&) = delete;
  ZoomSurfaceModel& operator=(const ZoomSurfaceModel&) = delete;

  // The content: proportions, pixel size when known, identity. A new key
  // resets zoom and pull-down without reporting.
  void setContent(double aspectRatio, std::optional<ViewerSize> pixelSize, const std::string& contentKey);
  void setDevicePixelRatio(double ratio);
  // Each layout; carries a zoomed view across the change.
  void setViewport(ViewerSize viewport);
  // Leaving the current page returns it to the fitted view.
  void setCurrent(bool current);
  void setCallbacks(ZoomSurfaceCallbacks callbacks);
  void setCarryPredictor(ZoomCarryPredictor* predictor);

  // The gesture reports of the pan-and-zoom view.
  void gestureStart(PointerKind kind);
  void gestureUpdate(const ZoomGestureUpdate& update);
  // `velocity` is the release velocity in px/s.
  void gestureEnd(ViewerPoint velocity);

  void tap();
  void doubleTap(ViewerPoint position);

  // Moves the clock (ms): plays the animations and the after-frame work.
  void advanceTo(double nowMs);
  // True while an animation plays or after-frame work is pending.
  bool needsFrames() const noexcept;

  const ZoomableMediaSurfaceTransform& transform() const noexcept { return transform_; }
  // Where the running zoom animation or glide leaves the view; none while
  // neither runs.
  std::optional<ZoomableMediaSurfaceTransform> animationTarget() const;
  const SurfaceGeometry& geometry() const noexcept { return geometry_; }
  double dismissOffset() const noexcept { return dismissOffset_; }
  bool zoomed() const noexcept { return zoomed_; }
  ZoomPreset preset() const noexcept { return preset_; }
  DragIntent dragIntent() const noexcept { return intent_; }
  bool interacting() const noexcept { return interacting_; }
  bool dismissing() const noexcept { return dismissing_; }
  // The boundary margin the pan-and-zoom view allows while zoomed.
  double boundaryMargin() const noexcept { return zoomed_ ? kBoundaryMargin : 0; }

 private:
  struct ZoomAnimation {
    ZoomableMediaSurfaceTransform from;
    ZoomableMediaSurfaceTransform to;
    double startMs = 0;
    int durationMs = kZoomAnimationMs;
    double (*curve)(double) = easeOutCubic;
    bool glide = false;
  };
  struct DismissAnimation {
    double from = 0;
    double to = 0;
    double startMs = 0;
    int durationMs = 0;
    double (*curve)(double) = easeOutCubic;
    bool dismissWhenDone = false;
  };

  void recomputeGeometry();
  void write(const ZoomableMediaSurfaceTransform& transform, bool guarded);
  void handleTransformChanged();
  void setZoomedFlag(bool zoomed);
  ZoomableMediaSurfaceTransform viewStep(const ZoomGestureUpdate& update) const;
  void applyGestureCarry(const ZoomGestureUpdate& update);
  bool updateDragIntent(const ZoomGestureUpdate& update);
  void updateEdge(const ZoomGestureUpdate& update);
  void endDragIntent(ViewerPoint velocity);
  void settle();
  void startGlide(ViewerPoint velocity);
  void animateTo(const ZoomableMediaSurfaceTransform& target);
  void stopZoomAnimation();
  void animateDismissOffset(double target, int durationMs, double (*curve)(double), bool dismissWhenDone);
  void setDismissOffset(double offset);
  void finishDismiss();
  void resetTransform(bool notify);
  void resetDismiss();
  void carryZoomAcrossViewportChange(const SurfaceGeometry& before);

  ZoomSurfaceCallbacks callbacks_;
  ZoomCarryPredictor* carryPredictor_ = nullptr;

  double aspectRatio_ = 0;
  std::optional<ViewerSize> pixelSize_;
  std::string contentKey_;
  double devicePixelRatio_ = 1;
  bool current_ = false;
  SurfaceGeometry geometry_;

  ZoomableMediaSurfaceTransform transform_;
  bool zoomed_ = false;
  ZoomPreset preset_ = ZoomPreset::contain;
  ViewerPoint doubleTapPosition_;

  bool interacting_ = false;
  bool settling_ = false;
  bool updated_ = false;
  bool pinched_ = false;
  PointerKind pointerKind_ = PointerKind::mouse;
  double edgeAccumulator_ = 0;
  double carryFactor_ = 1;
  double gestureStartScale_ = 1;
  std::optional<ZoomableMediaSurfaceTransform> heldCarry_;
  std::optional<ViewerPoint> glideVelocity_;
  bool notifyUnzoomedAfterFrame_ = false;

  double nowMs_ = 0;
  std::optional<ZoomAnimation> zoomAnimation_;
  std::optional<ZoomableMediaSurfaceTransform> rest_;

  double dismissOffset_ = 0;
  std::optional<DismissAnimation> dismissAnimation_;
  bool dismissing_ = false;
  DragIntent intent_ = DragIntent::undecided;
  ViewerPoint intentMovement_;
  double dragDistance_ = 0;
  double lastProgress_ = 0;

  bool writing_ = false;
};

}  // namespace lumarex
