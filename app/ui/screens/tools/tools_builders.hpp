#pragma once

#include <memory>

#include "ui/screens/tools/tools_menu.hpp"

namespace lumarex {
struct AppServices;
}  // namespace lumarex

namespace lumarex::ui {

struct UiServices;
struct ToolSearchParts;

// What the duplicate search reads files and pictures with, made once for
// the app's life: a search that is still ending on a worker may use them
// after its page has gone.
std::shared_ptr<ToolSearchParts> makeToolSearchParts(AppServices& services);

// The tools page over the app's objects: the duplicates and cleanup pages
// over the library, the hash and view-count stores, and the library export
// over the albums state and the desktop's folder dialog.
ToolsServices toolsServicesOf(AppServices& services, UiServices& ui, LocaleScope& scope,
                              std::shared_ptr<ToolSearchParts> parts);

}  // namespace lumarex::ui
