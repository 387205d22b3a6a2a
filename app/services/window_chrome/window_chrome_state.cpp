#include "services/window_chrome/window_chrome_state.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/value_text.hpp"

namespace lumarex {

namespace {

using engine::Value;

bool flag(const Value& map, std::string_view key, bool fallback) {
  const Value* v = map.find(key);
  if (v && v->is<bool>()) return v->as<bool>();
  return fallback;
}

std::string sideName(WindowButtonSide side) {
  switch (side) {
    case WindowButtonSide::left:
      return "left";
    case WindowButtonSide::right:
      return "right";
    case WindowButtonSide::none:
      break;
  }
  return "none";
}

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
      return "minimize";
    case WindowButton::maximize:
      return "maximize";
    case WindowButton::close:
      break;
  }
  return "close";
}

std::string toString(WindowButton button) {
  return "WindowButton." + wireName(button);
}

WindowChromeState WindowChromeState::fromMap(const Value& map) {
  WindowChromeState state;
  if (!map.is<engine::ValueMap>()) return state;
  state.customFrame = flag(map, "customFrame", false);
  state.nativeButtons = flag(map, "nativeButtons", false);
  state.fullScreen = flag(map, "fullScreen", false);
  state.maximized = flag(map, "maximized", false);
  state.translucencyAvailable = flag(map, "translucencyAvailable", false);
  state.active = flag(map, "active", true);

  if (const Value* side = map.find("buttonSide"); side && side->is<std::string>()) {
    if (side->as<std::string>() == "left") state.buttonSide = WindowButtonSide::left;
    if (side->as<std::string>() == "right") state.buttonSide = WindowButtonSide::right;
  }

  if (const Value* inset = map.find("buttonsInset")) {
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

  if (const Value* list = map.find("buttons"); list && list->is<engine::ValueList>()) {
    for (const Value& item : list->as<engine::ValueList>()) {
      if (!item.is<std::string>()) continue;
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
  return Value::map({{"customFrame", customFrame},
                     {"buttonSide", sideName(buttonSide)},
                     {"nativeButtons", nativeButtons},
                     {"buttonsInset", buttonsInset},
                     {"buttons", Value(std::move(names))},
                     {"fullScreen", fullScreen},
                     {"maximized", maximized},
                     {"active", active},
                     {"translucencyAvailable", translucencyAvailable}});
}

std::string WindowChromeState::toString() const {
  return "WindowChromeState(" + engine::formatValue(toMap()) + ")";
}

std::size_t WindowChromeState::hash() const {
  std::size_t seed = 0;
  combine(seed, std::hash<bool>{}(customFrame));
  combine(seed, static_cast<std::size_t>(buttonSide));
  combine(seed, std::hash<bool>{}(nativeButtons));
  combine(seed, std::hash<double>{}(buttonsInset));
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
