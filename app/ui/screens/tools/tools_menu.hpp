#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "core/navigator_key.hpp"
#include "ui/features/export_library/export_library_dialog_state.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// Makes a tool's page, given the action that closes it.
using ToolPageBuilder = std::function<std::unique_ptr<Gtk::Widget>(std::function<void()> close)>;

// What the tools page opens: the duplicates and cleanup pages and the
// services of the library export.
struct ToolsServices {
  NavigatorKey key;
  LocaleScope& scope;
  ToolPageBuilder duplicates;
  ToolPageBuilder cleanup;
  std::function<ExportLibraryServices()> exportLibrary;
};

// The three whole-library tools, one row each: duplicates and "Free up
// space" open as pages of their own, the export as its dialog over the
// tools page. A tool that is not given is shown insensitive.
class ToolsMenu : public Gtk::Box {
 public:
  explicit ToolsMenu(const ToolsServices& services);

  // Pushes the page `make` builds as a full page named `name`; its close
  // action pops it when there is something beneath.
  static void openTool(NavigatorKey key, std::string name, ToolPageBuilder make);

 private:
  ToolsServices services_;
};

}  // namespace lumarex::ui
