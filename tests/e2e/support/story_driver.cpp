#include "story_driver.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

namespace lumarex::testing {

std::optional<ProbeDump> StoryDriver::settled(const std::string& name, const std::string& within) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::optional<std::string> last;
  while (std::chrono::steady_clock::now() < deadline) {
    ProbeDump now = app_().dump();
    const auto description = now.enabled(name, within) ? now.description(name, within) : std::nullopt;
    if (description && description == last) return now;
    last = description;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  return std::nullopt;
}

std::string StoryDriver::press(const std::string& name, const std::string& within) {
  seen_ = settled(name, within);
  if (!seen_) return "\"" + name + "\" never showed enabled; top route " + app_().dump().topRoute();
  const ScreenRect at = *seen_->screenRect(name, within);
  if (!input_.click(at.centreX(), at.centreY())) return "the click on \"" + name + "\" was not sent";
  return {};
}

std::string StoryDriver::pressUntil(const std::string& name, const std::string& within,
                                    const std::function<bool(const ProbeDump&)>& effect) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (auto problem = press(name, within); !problem.empty()) return problem;
    if (app_().waitFor(effect, 5000)) return {};
    std::printf("Pressing \"%s\" changed nothing; pressing again\n", name.c_str());
  }
  return "three presses on \"" + name + "\" changed nothing";
}

std::string StoryDriver::openWidget(const std::string& name, const std::string& within, const std::string& shown) {
  return pressUntil(name, within, [&](const ProbeDump& d) { return d.screenRect(shown).has_value(); });
}

std::string StoryDriver::openRoute(const std::string& name, const std::string& within, const std::string& route) {
  return pressUntil(name, within, [&](const ProbeDump& d) { return d.topRoute() == route; });
}

std::string StoryDriver::fill(const std::string& name, const std::string& text, const std::string& within) {
  seen_ = settled(name, within);
  if (!seen_) return "no field \"" + name + "\"; top route " + app_().dump().topRoute();
  bool focused = seen_->focusedWithin(name, within);
  // The window manager holds a click back while it looks at it, and keys
  // sent before the click arrives land in the field focused before, so the
  // typing waits for the focus. Now and then the window manager leaves no
  // window focused after a click; a second click, as a user would make,
  // gives the focus back.
  for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
    // The field may have moved since the last look (a message shown above
    // it, the page still sliding in): click where it is now.
    if (attempt > 0) {
      seen_ = settled(name, within);
      if (!seen_) return "the field \"" + name + "\" went away; top route " + app_().dump().topRoute();
      focused = seen_->focusedWithin(name, within);
      if (focused) break;
    }
    const ScreenRect at = *seen_->screenRect(name, within);
    if (!input_.click(at.centreX(), at.y + at.height * 3 / 4)) return "the click on \"" + name + "\" was not sent";
    focused = app_().waitFor([&](const ProbeDump& d) { return d.focusedWithin(name, within); }, 2000).has_value();
    if (!focused) std::printf("The click into \"%s\" left it without the keyboard focus\n", name.c_str());
  }
  if (!focused) return "three clicks did not put the keyboard focus into \"" + name + "\"; " + app_().dump().keyboard();
  const int before = seen_->entryLength(name, within).value_or(0);
  if (!input_.type(text)) return "typing into \"" + name + "\" failed";
  // The next click waits until the app has taken every key.
  const int expected = before + static_cast<int>(text.size());
  if (!app_().waitFor([&](const ProbeDump& d) { return d.entryLength(name, within) == expected; }))
    return "\"" + name + "\" holds " + std::to_string(app_().dump().entryLength(name, within).value_or(-1)) +
           " characters after typing " + std::to_string(text.size());
  return {};
}

std::string StoryDriver::waitForRoute(const std::string& route, int timeoutMs) {
  seen_ = app_().waitFor([&](const ProbeDump& d) { return d.topRoute() == route; }, timeoutMs);
  if (!seen_) return "the top route stayed \"" + app_().dump().topRoute() + "\", not \"" + route + "\"";
  return {};
}

std::string StoryDriver::waitForText(const std::string& text, int timeoutMs) {
  seen_ = app_().waitFor([&](const ProbeDump& d) { return d.hasText(text); }, timeoutMs);
  if (!seen_) return "no text \"" + text + "\" showed";
  return {};
}

std::string StoryDriver::waitForWidget(const std::string& name, int timeoutMs) {
  seen_ = app_().waitFor([&](const ProbeDump& d) { return d.screenRect(name).has_value(); }, timeoutMs);
  if (!seen_) return "\"" + name + "\" never showed; top route " + app_().dump().topRoute();
  return {};
}

}  // namespace lumarex::testing
