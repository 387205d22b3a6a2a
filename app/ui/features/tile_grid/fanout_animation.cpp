/*
 * Adapts an animation controller to the listener interface. Both controller signals end in notify,
 * and the listeners then read the state back through value and completed.
 */
#include "ui/features/tile_grid/fanout_animation.hpp"

#include <vector>

#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

bool fanoutRunning(const FanoutAnimation* animation) {
  // Reaching 1 is enough to end the fan-out here, even while completed still answers false.
  return animation && animation->value() < 1 && !animation->completed();
}

ControllerFanout::ControllerFanout(AnimationController& controller) : controller_(controller) {
  value_ = controller_.signal_value().connect([this](double) { notify(); });
  completed_ = controller_.signal_completed().connect([this] { notify(); });
}

ControllerFanout::~ControllerFanout() {
  value_.disconnect();
  completed_.disconnect();
}

double ControllerFanout::value() const {
  return controller_.value();
}

bool ControllerFanout::completed() const {
  return controller_.value() >= 1 && !controller_.isAnimating();
}

FanoutAnimation::ListenerId ControllerFanout::addListener(std::function<void()> listener) {
  const ListenerId id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void ControllerFanout::removeListener(ListenerId id) {
  listeners_.erase(id);
}

void ControllerFanout::notify() {
  // A listener may remove itself (or another) while being called.
  std::vector<ListenerId> ids;
  // Ids are gathered first and looked up again: one removed meanwhile is skipped, one added
  // meanwhile waits for the next round.
  ids.reserve(listeners_.size());
  for (const auto& [id, listener] : listeners_) ids.push_back(id);
  for (ListenerId id : ids) {
    auto found = listeners_.find(id);
    if (found == listeners_.end()) continue;
    // Called through a copy, since erasing the entry during the call would destroy the function
    // being run.
    auto listener = found->second;
    listener();
  }
}

}  // namespace lumarex::ui
