#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/fake_pickers.hpp"
#include "fakes/temp_library.hpp"
#include "services/export/media_export_service.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/media_actions/media_action_context.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {

// An app root over a real library in a temporary folder, with the desktop's
// dialogs answered by fake pickers and time that moves only when told.
class MediaActionsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    theme = std::make_unique<ui::ThemeHost>();
    theme->apply(buildLightTheme());
    showRoot(900, 700);
    root_->localeScope().setLocale("en");
    nav().setInitialRoute(page("/home"));
    runUntilComplete(library.albumsState->load());
    outside = library.home + "/outside";
    std::filesystem::create_directories(outside);
  }
  void TearDown() override {
    ToolkitTest::TearDown();
    theme.reset();
  }

  ui::MediaActionContext context() {
    return ui::MediaActionContext{
        .key = key_,
        .albums = *library.albumsState,
        .isInsideLibrary = [this](std::string folder) { return library.albums->isInsideLibrary(std::move(folder)); },
        .exportService = exportService,
        .timers = time,
        .host = hostLife.token(),
    };
  }

  // A file of the given bytes; the path.
  static std::string write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    files::writeAtomically(path, bytes, 0644);
    return path;
  }
  static std::string read(const std::string& path) { return files::readAll(path); }

  // Each language and theme the layout check covers, with a screenshot each.
  void checkLooks(const std::string& label) {
    for (const char* language : {"en", "de"}) {
      for (const ThemeLook& palette : kEveryTheme) {
        root_->localeScope().setLocale(language);
        theme->apply(palette.build());
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        savePng(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    root_->localeScope().setLocale("en");
    theme->apply(buildLightTheme());
    waitForFrame();
  }

  // Clicks the named widget once it is on screen and a frame has shown it (a
  // dialog that has just opened still moves into place).
  void clickWhenReady(const std::string& name) {
    Gtk::Widget* widget = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
      widget = find(name);
      return widget != nullptr && widget->get_mapped() && widget->get_allocated_width() > 1;
    })) << name;
    waitForFrame();
    waitForFrame();
    click(*widget);
  }

  TempLibrary library;
  ManualTime time;
  FakePickers pickers;
  ExportFolderAccess folders{[this] { return pickers.pickFolder(); }};
  MediaExportService exportService{folders, pickers.exportPickers()};
  LifeGuard hostLife;
  std::unique_ptr<ui::ThemeHost> theme;
  std::vector<std::string> messages;
  std::string outside;
};

}  // namespace lumarex::testing
