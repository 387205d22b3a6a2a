/*
 * Holds back picture loading and prewarming while the host's fan-out runs, and lets both go once
 * it ends. start and setAnimation settle the image gate; requestPrewarm leads to one step that
 * asks for an estimate, lets window_ pick the range and sends it. Both waits hang on listeners of
 * animation_, so these are detached before it is replaced or the object goes.
 */
#include "ui/features/tile_grid/browser_warmup.hpp"

namespace lumarex::ui {

BrowserWarmup::BrowserWarmup(Hooks hooks) : hooks_(std::move(hooks)) {}

BrowserWarmup::~BrowserWarmup() {
  // A step queued for after the frame finds the listing gone.
  life_.revoke();
  detachListeners();
}

void BrowserWarmup::start() {
  setupImageGate();
  requestPrewarm();
}

bool BrowserWarmup::setAnimation(FanoutAnimation* animation) {
  if (animation == animation_) return false;
  detachListeners();
  animation_ = animation;
  setupImageGate();
  return true;
}

void BrowserWarmup::detachListeners() {
  if (animation_) {
    if (gateListener_) animation_->removeListener(*gateListener_);
    if (prewarmListener_) animation_->removeListener(*prewarmListener_);
  }
  gateListener_.reset();
  prewarmListener_.reset();
}

void BrowserWarmup::setupImageGate() {
  if (!fanoutRunning(animation_)) {
    const bool was = imagesEnabled_;
    imagesEnabled_ = true;
    // The hook fires on the change from off to on, so settling the gate again without a fan-out
    // stays silent.
    if (!was && hooks_.imagesEnabled) hooks_.imagesEnabled();
    return;
  }
  imagesEnabled_ = false;
  if (gateListener_) return;
  gateListener_ = animation_->addListener([this] {
    if (fanoutRunning(animation_)) return;
    // ControllerFanout calls a copy of the listener, so removing it from inside its own call
    // leaves the running closure intact.
    animation_->removeListener(*gateListener_);
    gateListener_.reset();
    if (imagesEnabled_) return;
    imagesEnabled_ = true;
    if (hooks_.imagesEnabled) hooks_.imagesEnabled();
  });
}

void BrowserWarmup::requestPrewarm() {
  if (!fanoutRunning(animation_)) {
    queuePrewarm();
    return;
  }
  if (prewarmListener_) return;
  prewarmListener_ = animation_->addListener([this] {
    if (fanoutRunning(animation_)) return;
    animation_->removeListener(*prewarmListener_);
    prewarmListener_.reset();
    queuePrewarm();
  });
}

void BrowserWarmup::queuePrewarm() {
  // Requests made before the queued step runs share it; the estimate is read when it runs, not
  // when it was asked for.
  if (queued_) return;
  queued_ = true;
  const LifeToken self = life_.token();
  auto step = [this, self] {
    if (!self) return;
    queued_ = false;
    prewarmNextScreenful();
  };
  if (hooks_.afterFrame) {
    hooks_.afterFrame(std::move(step));
  } else {
    step();
  }
}

void BrowserWarmup::prewarmNextScreenful() {
  if (!hooks_.estimate || !hooks_.send) return;
  const PrewarmEstimate estimate = hooks_.estimate();
  if (estimate.length == 0 || estimate.visibleCount <= 0) return;
  const IndexRange range = window_.take(estimate.length, estimate.firstVisible, estimate.visibleCount);
  if (range.empty()) return;
  hooks_.send(range);
}

}  // namespace lumarex::ui
