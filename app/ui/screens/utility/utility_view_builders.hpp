#pragma once

#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <optional>

#include "screen_logic/home/sidebar_utility_action.hpp"
#include "ui/screens/home/home_utility_request.hpp"
#include "ui/screens/utility/utility_media_view_content.hpp"

namespace lumarex {
struct AppServices;
}

namespace lumarex::ui {

struct UiServices;

// What the utility media view uses of the app's objects: the albums state,
// the settings, the thumbnail caches, the viewer route, the item actions
// and the sync indicator. None while no navigator is mounted.
std::optional<UtilityMediaViewServices> utilityMediaViewServices(AppServices& services, UiServices& ui);

// The utility media view over the app's objects: the albums state, the
// settings, the thumbnail caches, the viewer route, the item actions and
// the sync indicator. Null while no navigator is mounted.
std::unique_ptr<Gtk::Widget> buildUtilityMediaView(AppServices& services, UiServices& ui,
                                                   UtilityMediaViewConfig config);

// The home screen's utility views built here, by entry.
std::map<SidebarUtilityAction, HomeUtilityBuilder> homeUtilityViews(AppServices& services, UiServices& ui);

}  // namespace lumarex::ui
