#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "l10n/app_locale.hpp"
#include "startup/startup_ui.hpp"
#include "themes/theme_data.hpp"
#include "ui/app/app_lifecycle.hpp"
#include "ui/app/exit_work.hpp"
#include "ui/app/lumarex_app.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/platform_brightness.hpp"
#include "ui/toolkit/safe_build.hpp"
#include "ui/toolkit/ui_services.hpp"

namespace lumarex::ui {

// The stand-alone views that replace the app when it cannot run normally.
// A missing builder leaves an empty root, so the window still shows.
struct StartupViews {
  // The whole app when start-up failed.
  std::function<std::unique_ptr<Gtk::Widget>()> startupFailure;
  // The whole app of a process that does not own the library; `close` ends
  // the process.
  std::function<std::unique_ptr<Gtk::Widget>(const ThemeData& theme, const std::optional<AppLocale>& locale,
                                             std::function<void()> close)>
      alreadyRunning;
  // Replaces any view that throws while it builds.
  ErrorViewBuilder errorView;
};

// What the desktop start-up needs of the runner.
struct DesktopHost {
  // Puts a widget in the runner's view as the app's root.
  std::function<void(Gtk::Widget& root)> setRoot;
  std::function<void()> requestQuit;
  std::function<std::vector<std::string>()> preferredLanguages;
  // The window-chrome client's start-up exchange.
  std::function<Task<void>()> initWindowChrome;
};

// The start-up's user interface on the desktop: the roots go into the
// runner's view and stay alive until the process ends.
class DesktopStartupUi : public StartupUi {
 public:
  using AppOptions = std::function<LumarexAppOptions(AppServices&, UiServices&)>;

  // The budget of the decoded pictures the canvases keep in memory.
  static constexpr std::size_t kDecodedImageBudgetBytes = 128u << 20;

  // `appOptions` completes the application root's options from the app's
  // services and the UI's own.
  DesktopStartupUi(DesktopHost host, StartupViews views, AppOptions appOptions);
  ~DesktopStartupUi() override;

  Task<void> initWindowChrome() override;
  void installErrorView() override;
  Task<Brightness> platformBrightness() override;
  void showAlreadyRunning(const ThemeData& theme, const std::optional<AppLocale>& locale) override;
  void showStartupFailure() override;
  void showApp(AppServices& services) override;
  // The portal's file choosers over the app's window.
  ExportPickers exportPickers(NavigatorKey key, AppLockAccess* lock) override;
  std::shared_ptr<SensitiveClipboard> sensitiveClipboard() override;
  AppLockActivityWatch* appLockActivity() override { return &lifecycle_; }
  // The main window's lifecycle, for every service that follows it.
  AppLifecycle& lifecycle() { return lifecycle_; }
  std::function<void(int count)> sharedMoveNotice(NavigatorKey key) override;
  Task<void> clearScreensBehindLock(NavigatorKey key, std::function<void()> emptyImageCache) override;

  // What the UI owns for its screens.
  UiServices& uiServices() { return uiServices_; }

  // The application root, once shown.
  LumarexApp* app() const { return app_; }
  Gtk::Widget* currentRoot() const { return roots_.empty() ? nullptr : roots_.back().get(); }

 private:
  void show(std::unique_ptr<Gtk::Widget> root, const char* fallbackName);

  DesktopHost host_;
  StartupViews views_;
  AppOptions appOptions_;
  std::shared_ptr<PlatformBrightness> brightness_;
  // Outlives the roots, whose canvases draw from it.
  DecodedImageCache decodedImages_{kDecodedImageBudgetBytes};
  UiServices uiServices_{decodedImages_, videoDrawingFor(probeGlRenderer())};
  std::vector<std::unique_ptr<Gtk::Widget>> roots_;
  LumarexApp* app_ = nullptr;
  AppLifecycle lifecycle_;
  // What the last window's going starts; goes first.
  ExitWork exitWork_;
};

}  // namespace lumarex::ui
