/*
 * Translates the window frame state between the runner's map and the struct, and derives its text
 * and hash. Reading checks each field by itself, so one malformed field falls back to its neutral
 * value while the others are still taken. Writing uses the same keys and button names that reading
 * compares with, and the text form is built from the written map.
 */
#include "services/window_chrome/window_chrome_state.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/channels/window_chrome_channel.hpp"
#include "engine/value_text.hpp"

namespace lumarex {

namespace {

using engine::Value;
namespace channel = engine::window_chrome_channel;
namespace key = engine::window_chrome_channel::state;

// A missing key and a value of another type both give the fallback.
bool flag(const Value& map, std::string_view key, bool fallback) {
  const Value* v = map.find(key);
  if (v && v->is<bool>()) return v->as<bool>();
  return fallback;
}

std::string sideName(WindowButtonSide side) {
  switch (side) {
    case WindowButtonSide::left:
      return channel::kLeft;
    case WindowButtonSide::right:
      return channel::kRight;
    case WindowButtonSide::none:
      break;
  }
  return channel::kNone;
}

// The shifted seed is mixed into each step, so the result depends on the order of the values as
// well as on the values themselves.
void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::string toString(WindowButtonSide side) {
  return "WindowButtonSide." + sideName(side);
}

std::string wireName(WindowButton button) {
  switch (button) {
    case WindowButton::minimize:
      return channel::kMinimizeButton;
    case WindowButton::maximize:
      return channel::kMaximizeButton;
    case WindowButton::close:
      break;
  }
  return channel::kCloseButton;
}

std::string toString(WindowButton button) {
  return "WindowButton." + wireName(button);
}

WindowChromeState WindowChromeState::fromMap(const Value& map) {
  WindowChromeState state;
  if (!map.is<engine::ValueMap>()) return state;
  state.customFrame = flag(map, key::kCustomFrame, false);
  state.nativeButtons = flag(map, key::kNativeButtons, false);
  state.fullScreen = flag(map, key::kFullScreen, false);
  state.maximized = flag(map, key::kMaximized, false);
  state.translucencyAvailable = flag(map, key::kTranslucencyAvailable, false);
  // The one flag that falls back to true, as in the struct's default: a runner that leaves it out
  // does not make the window count as inactive.
  state.active = flag(map, key::kActive, true);

  // Any other word, or a value that is not text, leaves the side at none.
  if (const Value* side = map.find(key::kButtonSide); side && side->is<std::string>()) {
    if (side->as<std::string>() == channel::kLeft) state.buttonSide = WindowButtonSide::left;
    if (side->as<std::string>() == channel::kRight) state.buttonSide = WindowButtonSide::right;
  }

  // A whole number may arrive as an integer, so both number types are read: 72 becomes 72.0. Zero,
  // negative, infinite and NaN values leave the inset at 0, which also keeps NaN out of the state,
  // where it would make the state unequal to itself.
  if (const Value* inset = map.find(key::kButtonsInset)) {
    double number = 0.0;
    bool isNumber = false;
    if (inset->is<double>()) {
      number = inset->as<double>();
      isNumber = true;
    } else if (inset->is<std::int64_t>()) {
      number = static_cast<double>(inset->as<std::int64_t>());
      isNumber = true;
    }
    if (isNumber && std::isfinite(number) && number > 0) state.buttonsInset = number;
  }

  if (const Value* list = map.find(key::kButtons); list && list->is<engine::ValueList>()) {
    for (const Value& item : list->as<engine::ValueList>()) {
      if (!item.is<std::string>()) continue;
      // Names that match no button are skipped and repeats are dropped, while the order of first
      // appearance stays: "minimize", "close", "minimize" gives minimize, close.
      for (WindowButton button : {WindowButton::close, WindowButton::minimize, WindowButton::maximize}) {
        if (item.as<std::string>() != wireName(button)) continue;
        if (std::find(state.buttons.begin(), state.buttons.end(), button) == state.buttons.end()) {
          state.buttons.push_back(button);
        }
      }
    }
  }
  return state;
}

Value WindowChromeState::toMap() const {
  engine::ValueList names;
  for (WindowButton button : buttons) names.emplace_back(wireName(button));
  return Value::map({{key::kCustomFrame, customFrame},
                     {key::kButtonSide, sideName(buttonSide)},
                     {key::kNativeButtons, nativeButtons},
                     {key::kButtonsInset, buttonsInset},
                     {key::kButtons, Value(std::move(names))},
                     {key::kFullScreen, fullScreen},
                     {key::kMaximized, maximized},
                     {key::kActive, active},
                     {key::kTranslucencyAvailable, translucencyAvailable}});
}

std::string WindowChromeState::toString() const {
  return "WindowChromeState(" + engine::formatValue(toMap()) + ")";
}

// Covers the nine fields that operator== compares, so equal states hash alike. A field added to
// the struct joins the defaulted comparison by itself, but enters the hash only through a line
// here.
std::size_t WindowChromeState::hash() const {
  std::size_t seed = 0;
  combine(seed, std::hash<bool>{}(customFrame));
  combine(seed, static_cast<std::size_t>(buttonSide));
  combine(seed, std::hash<bool>{}(nativeButtons));
  combine(seed, std::hash<double>{}(buttonsInset));
  // The buttons are folded into a seed of their own, in order, and then enter the hash as one
  // value; an empty list enters as 0.
  std::size_t list = 0;
  for (WindowButton button : buttons) combine(list, static_cast<std::size_t>(button) + 1);
  combine(seed, list);
  combine(seed, std::hash<bool>{}(fullScreen));
  combine(seed, std::hash<bool>{}(maximized));
  combine(seed, std::hash<bool>{}(active));
  combine(seed, std::hash<bool>{}(translucencyAvailable));
  return seed;
}

}  // namespace lumarex
