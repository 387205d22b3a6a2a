#pragma once

#include <optional>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/intelligence/home_location.hpp"

namespace lumarex::ui {

struct HomeChoice;

struct HomeDialogInputs {
  // The strongest places of the library, best first.
  std::vector<HomeLocation> candidates;
  // The home shown now; its candidate is marked.
  std::optional<HomeLocation> current;
  // Only a stored choice can be handed back to the detection.
  bool overrideSet = false;
};

// "Where do you live?": one entry per candidate ("home-candidate-" with its
// position), Cancel, and while a home is stored "Work it out again". Empty
// when dismissed or cancelled.
Task<std::optional<HomeChoice>> showOccasionsHomeDialog(NavigatorKey key, HomeDialogInputs inputs);

}  // namespace lumarex::ui
