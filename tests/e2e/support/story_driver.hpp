#pragma once

#include <functional>
#include <optional>
#include <string>

#include "probe_dump.hpp"
#include "x_input.hpp"

namespace lumarex::testing {

// The steps a story's user takes, as real X input at the positions the
// start-up probe reports. Every action waits on what the probe shows, never
// for a fixed time, each wait has a bound, and each answers what went wrong
// in words for the step's failure, or empty when it held.
class StoryDriver {
 public:
  // `app` answers the probe of the app running now (a story may quit the
  // app and start it again).
  StoryDriver(XInput& input, std::function<const ProbeWatch&()> app) : input_(input), app_(std::move(app)) {}

  // The description the last action looked at (the one that satisfied its
  // wait), if any.
  std::optional<ProbeDump>& seen() { return seen_; }

  // Waits until the widget named `name` (inside `within` when given) shows
  // mapped and enabled, and the same in two descriptions 150 ms apart: not
  // sliding in with its page, not about to be replaced by a rebuild.
  std::optional<ProbeDump> settled(const std::string& name, const std::string& within = {}) const;
  // Clicks the middle of the widget named `name` once it has settled.
  std::string press(const std::string& name, const std::string& within = {});
  // Presses until `effect` holds, at most three times: a press that lands
  // while the screen rebuilds under the pointer does nothing, and a user
  // presses again. Only for presses that are harmless twice (opening a
  // screen, a dialog or a menu).
  std::string pressUntil(const std::string& name, const std::string& within,
                         const std::function<bool(const ProbeDump&)>& effect);
  // Presses until the widget named `shown` is on screen.
  std::string openWidget(const std::string& name, const std::string& within, const std::string& shown);
  // Presses until `route` is the top route.
  std::string openRoute(const std::string& name, const std::string& within, const std::string& route);
  // Types `text` into the field named `name` once it has the keyboard
  // focus, clicking into its entry (low in the widget: a field's label may
  // lie above its entry) unless it has the focus already; then waits until
  // the field holds every key.
  std::string fill(const std::string& name, const std::string& text, const std::string& within = {});

  std::string waitForRoute(const std::string& route, int timeoutMs = 15000);
  std::string waitForText(const std::string& text, int timeoutMs = 15000);
  std::string waitForWidget(const std::string& name, int timeoutMs = 15000);

 private:
  XInput& input_;
  std::function<const ProbeWatch&()> app_;
  std::optional<ProbeDump> seen_;
};

}  // namespace lumarex::testing
