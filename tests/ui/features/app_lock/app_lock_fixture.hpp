#pragma once

#include <gtkmm/entry.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/fake_neighbours.hpp"
#include "fakes/memory_app_lock_store.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "services/app_lock/pin_hash.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/app_lock/app_lock_gate.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {

// The session the lock signs out of; `failing` makes the sign-out throw.
class LockSession final : public AppLockSession {
 public:
  Task<void> signOutOverAppLock() override {
    ++signOuts;
    if (failing) throw std::runtime_error("the session could not end");
    co_return;
  }
  bool failing = false;
  int signOuts = 0;
};

// A real lock over a record in memory on the manual clock, the app root with
// a page holding a field, and the gate in the root's lock layer.
class AppLockFixture : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    theme_ = std::make_unique<ui::ThemeHost>();
    theme_->apply(buildLightTheme());
  }
  // The gate leaves the root's lock layer as it goes, so it goes before the
  // toolkit test's windows and root.
  void TearDown() override {
    gate_.reset();
    ToolkitTest::TearDown();
    lock_.reset();
  }

  // A lock as the app starts it: read from the record.
  void startLock() {
    gate_.reset();
    DeviceAppLockProvider::Services services;
    services.store = store_;
    services.platform = std::make_shared<AppLockPlatform>(nullptr);
    services.session = &session_;
    services.onForget = []() -> Task<void> { co_return; };
    services.clock = &time_;
    services.derive = [](Pbkdf2Input input) -> Task<PinBytes> {
      input.iterations = 1;
      co_return pbkdf2(input);
    };
    lock_ = std::make_unique<DeviceAppLockProvider>(std::move(services));
    runUntilComplete(lock_->load());
  }
  // A lock turned on with `pin` in an earlier run.
  void enableEarlier(const std::string& pin = "123456") {
    startLock();
    runUntilComplete(lock_->enable(pin, false));
  }

  // The root with one page that holds a field, and the gate over it.
  void showApp() {
    showRoot(800, 600);
    root_->localeScope().setLocale("en");
    nav().setInitialRoute(fieldPage());
    flush();
    pageField_ = findAs<Gtk::Entry>("page-field");
    gate_ = std::make_unique<ui::AppLockGate>(
        *root_, ui::AppLockScreen::Services{*lock_, facts_, time_, time_, ui::loadAppLockIcon(iconPath())});
    flush();
  }

  static ui::RouteConfig fieldPage() {
    ui::RouteConfig config;
    config.name = "/home";
    config.build = [](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      auto* field = Gtk::manage(new Gtk::Entry());
      field->set_name("page-field");
      field->get_accessible()->set_name("page field");
      box->pack_start(*field, false, false);
      box->show_all();
      return box;
    };
    return config;
  }

  static std::string iconPath() { return std::string(LUMAREX_SOURCE_DIR) + "/assets/icon.png"; }

  ui::AppLockScreen& screen() { return gate_->screen(); }
  bool screenShown() const { return root_ && root_->lockGate() == &gate_->screen(); }
  // Runs the loop until no PIN check runs.
  bool settle() {
    return pumpUntil([&] { return !gate_->screen().state().busy; });
  }
  const AppLocalizations& en() const { return lookupAppLocalizations("en"); }

  // Every layout in English and German, light and midnight, saved as
  // `label`-<language>-<theme>.png.
  void checkLayouts(const std::string& label) {
    for (const char* language : {"en", "de"}) {
      for (const ThemeLook& palette : kEveryTheme) {
        root_->localeScope().setLocale(language);
        theme_->apply(palette.build());
        waitForFrame();
        SCOPED_TRACE(label + " " + language + " " + palette.name);
        expectCleanLayout();
        savePng(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    root_->localeScope().setLocale("en");
    theme_->apply(buildLightTheme());
  }

  ManualTime time_;
  std::shared_ptr<MemoryAppLockStore> store_ = std::make_shared<MemoryAppLockStore>();
  LockSession session_;
  FakeSession facts_;
  std::unique_ptr<ui::ThemeHost> theme_;
  std::unique_ptr<DeviceAppLockProvider> lock_;
  std::unique_ptr<ui::AppLockGate> gate_;
  Gtk::Entry* pageField_ = nullptr;
};

}  // namespace lumarex::testing
