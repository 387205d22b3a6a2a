#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "core/generation.hpp"
#include "screen_logic/layout/prewarm_window.hpp"
#include "ui/components/tile_grid/fanout_animation.hpp"

// The two things a media listing schedules around the host's fan-out: the
// gate that keeps pictures from loading while the tiles fly in, and the
// prewarm that asks the thumbnail cache for the next screenful.
namespace lumarex::ui {

// Where the listing stands, read when a prewarm runs.
struct PrewarmEstimate {
  std::size_t length = 0;
  std::size_t firstVisible = 0;
  int visibleCount = 0;
};

class BrowserWarmup {
 public:
  struct Hooks {
    // Runs the step once the next frame has been drawn.
    std::function<void(std::function<void()>)> afterFrame;
    std::function<PrewarmEstimate()> estimate;
    // The items to prewarm; fire and forget.
    std::function<void(IndexRange)> send;
    // The gate opened (it never closes again for the same animation).
    std::function<void()> imagesEnabled;
  };

  explicit BrowserWarmup(Hooks hooks);
  ~BrowserWarmup();
  BrowserWarmup(const BrowserWarmup&) = delete;
  BrowserWarmup& operator=(const BrowserWarmup&) = delete;

  // Sets the gate up for the current animation and asks for a prewarm.
  void start();
  // Another animation object: every listener leaves the old one and the gate
  // is set up again. The same object changes nothing. Answers whether it
  // changed.
  bool setAnimation(FanoutAnimation* animation);
  // After the items or the layout changed: the next window is new again.
  void resetWindow() { window_.reset(); }
  // Waits for the fan-out to end, then for a frame.
  void requestPrewarm();

  bool imagesEnabled() const noexcept { return imagesEnabled_; }
  bool prewarmQueued() const noexcept { return queued_; }
  // How many listeners this holds on the current animation (0 to 2).
  int listenersAttached() const noexcept { return (gateListener_ ? 1 : 0) + (prewarmListener_ ? 1 : 0); }

 private:
  void setupImageGate();
  void detachListeners();
  void queuePrewarm();
  void prewarmNextScreenful();

  Hooks hooks_;
  FanoutAnimation* animation_ = nullptr;
  std::optional<FanoutAnimation::ListenerId> gateListener_;
  std::optional<FanoutAnimation::ListenerId> prewarmListener_;
  bool imagesEnabled_ = false;
  bool queued_ = false;
  PrewarmWindow window_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
