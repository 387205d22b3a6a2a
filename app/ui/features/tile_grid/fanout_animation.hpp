#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <functional>
#include <map>

namespace lumarex::ui {

class AnimationController;

// The host's opening animation as a listing sees it: a value from 0 to 1 it
// only listens to, never drives.
class FanoutAnimation {
 public:
  using ListenerId = std::uint64_t;

  virtual ~FanoutAnimation() = default;
  virtual double value() const = 0;
  virtual bool completed() const = 0;
  // Called on every new value and once more at the end.
  virtual ListenerId addListener(std::function<void()> listener) = 0;
  virtual void removeListener(ListenerId id) = 0;
};

// The fan-out runs while the animation exists, is below 1 and has not
// completed.
bool fanoutRunning(const FanoutAnimation* animation);

// A fan-out over one of the toolkit's animation controllers; the controller
// must outlive it.
class ControllerFanout final : public FanoutAnimation, public sigc::trackable {
 public:
  explicit ControllerFanout(AnimationController& controller);
  ~ControllerFanout() override;

  double value() const override;
  bool completed() const override;
  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  std::size_t listenerCount() const { return listeners_.size(); }

 private:
  void notify();

  AnimationController& controller_;
  std::map<ListenerId, std::function<void()>> listeners_;
  ListenerId nextId_ = 1;
  sigc::connection value_;
  sigc::connection completed_;
};

}  // namespace lumarex::ui
