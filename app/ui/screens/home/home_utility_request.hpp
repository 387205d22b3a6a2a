#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "screen_logic/home/home_view_state.hpp"

namespace lumarex::ui {

// What a utility view needs of the home screen: how to go back, the sidebar
// toggle and its state, the room to keep at the sides, and the tag or
// occasion chosen in its list, so that one builder serves a list and the
// items of one of its entries.
struct HomeUtilityRequest {
  std::function<void()> onBack;
  std::function<void()> onToggleSidebar;
  bool sidebarOpen = true;
  double horizontalPadding = 24;
  // The items of this tag show instead of the tag list.
  std::optional<std::string> selectedTag;
  // The items of this occasion show instead of the occasions.
  std::optional<home::OccasionSelection> selectedOccasion;
  std::function<void(std::string tag)> chooseTag;
  std::function<void(home::OccasionSelection occasion)> chooseOccasion;
};
using HomeUtilityBuilder = std::function<std::unique_ptr<Gtk::Widget>(HomeUtilityRequest)>;

}  // namespace lumarex::ui
