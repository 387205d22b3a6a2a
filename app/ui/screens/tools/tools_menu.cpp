/*
 * Builds the tool rows and turns a click into either a page pushed on the navigator or the export
 * dialog. The actions hold copies of the navigator key and of the builders, never the menu itself,
 * so they do not depend on the menu still being there. The texts are read once, on construction,
 * so another language needs a new menu.
 */
#include "ui/screens/tools/tools_menu.hpp"

#include "core/async.hpp"
#include "ui/features/export_library/export_library_dialog.hpp"
#include "ui/screens/account/account_menu_tile.hpp"
#include "ui/screens/account/account_styles.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

ToolsMenu::ToolsMenu(const ToolsServices& services) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), services_(services) {
  set_name("ToolsMenu");
  const AppLocalizations& texts = catalogueOf(services_.scope);
  const NavigatorKey key = services_.key;
  auto open = [key](const char* name, const ToolPageBuilder& make) -> std::function<void()> {
    // An empty action, not one that does nothing, is what tells the tile that its tool is missing.
    if (!make) return {};
    // Only the pointer to `name` is kept until the click, so callers must pass a string literal or
    // another string that lives as long.
    return [key, name, make] { openTool(key, name, make); };
  };
  std::function<void()> exportAction;
  if (services_.exportLibrary) {
    exportAction = [key, makeServices = services_.exportLibrary] {
      // Runs to its end on its own: the dialog lives on the navigator, over
      // the tools page, until it closes.
      spawn(ExportLibraryDialog::show(key, makeServices()), "The library export failed");
    };
  }
  auto add = [this](const char* name, AccountMenuTile* tile) {
    tile->set_name(name);
    // A divider goes in front of each row but the first: three rows get two dividers.
    if (!get_children().empty()) {
      auto* divider = Gtk::make_managed<Gtk::Box>();
      divider->get_style_context()->add_class(account_class::divider);
      pack_start(*divider, false, false);
    }
    pack_start(*tile, false, false);
  };
  add("tools-duplicates",
      Gtk::make_managed<AccountMenuTile>("edit-copy-symbolic", texts.duplicatesTitle(), texts.toolsDuplicatesSubtitle(),
                                         open("duplicates", services_.duplicates)));
  add("tools-cleanup",
      Gtk::make_managed<AccountMenuTile>("edit-clear-all-symbolic", texts.cleanupTitle(), texts.toolsCleanupSubtitle(),
                                         open("cleanup", services_.cleanup)));
  add("tools-export", Gtk::make_managed<AccountMenuTile>("folder-download-symbolic", texts.exportLibraryAction(),
                                                         texts.toolsExportSubtitle(), std::move(exportAction)));
  show_all();
}

// Does nothing when the key has no navigator. The page is not made here but when the route is
// built.
void ToolsMenu::openTool(NavigatorKey key, std::string name, ToolPageBuilder make) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) return;
  RouteConfig route;
  route.name = std::move(name);
  route.build = [key, make = std::move(make)](Route&) -> std::unique_ptr<Gtk::Widget> {
    // The navigator is looked up again on closing, since the one that pushed the page may be gone
    // by then.
    return make([key] {
      if (Navigator* navigator = key.navigator()) navigator->maybePop();
    });
  };
  spawn(navigator->push(std::move(route)), "The tool could not be opened");
}

}  // namespace lumarex::ui
