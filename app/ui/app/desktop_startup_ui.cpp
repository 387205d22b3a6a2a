/*
 * Puts the desktop's root widgets on screen: the app itself, or one of the stand-alone views that
 * stand in for it. Every root passes through show(), which keeps it alive, hands it to the host
 * and lets the lifecycle watch it. showApp() also ties that lifecycle to the library and the sync
 * engine, and gives the engine's last write to the exit work. The remaining methods pass requests
 * on to the widgets and dialogs that answer them.
 */
#include "ui/app/desktop_startup_ui.hpp"

#include <gtkmm/box.h>

#include "core/log.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/sync/sync_provider.hpp"
#include "startup/library_services.hpp"
#include "startup/sync_services.hpp"
#include "ui/app/clear_screens_behind_lock.hpp"
#include "ui/app/shared_move_notice.hpp"
#include "ui/widgets/desktop/dialog_parent.hpp"
#include "ui/widgets/desktop/export_dialogs.hpp"
#include "ui/widgets/desktop/gtk_sensitive_clipboard.hpp"

namespace lumarex::ui {

DesktopStartupUi::DesktopStartupUi(DesktopHost host, StartupViews views, AppOptions appOptions)
    : host_(std::move(host)),
      views_(std::move(views)),
      appOptions_(std::move(appOptions)),
      brightness_(std::make_shared<PlatformBrightness>()) {}

DesktopStartupUi::~DesktopStartupUi() = default;

Task<void> DesktopStartupUi::initWindowChrome() {
  if (host_.initWindowChrome) co_await host_.initWindowChrome();
}

void DesktopStartupUi::installErrorView() {
  if (views_.errorView) setErrorViewBuilder(views_.errorView);
}

Task<Brightness> DesktopStartupUi::platformBrightness() {
  co_return co_await brightness_->refresh();
}

void DesktopStartupUi::show(std::unique_ptr<Gtk::Widget> root, const char* fallbackName) {
  if (!root) {
    auto empty = std::make_unique<Gtk::Box>();
    empty->set_name(fallbackName);
    root = std::move(empty);
  }
  root->show();
  // Taken before the move below, which leaves `root` null; the widget itself stays where it is on
  // the heap.
  Gtk::Widget& widget = *root;
  // Every root stays alive: the runner's view only holds the latest.
  roots_.push_back(std::move(root));
  if (host_.setRoot) host_.setRoot(widget);
  lifecycle_.watchRoot(widget);
}

void DesktopStartupUi::showAlreadyRunning(const ThemeData& theme, const std::optional<AppLocale>& locale) {
  std::unique_ptr<Gtk::Widget> view;
  if (views_.alreadyRunning) {
    // Copied into the closure, so the view's close action needs nothing from this object and does
    // nothing when the host gave no quit callback.
    auto quit = host_.requestQuit;
    view = views_.alreadyRunning(theme, locale, [quit] {
      if (quit) quit();
    });
  }
  show(std::move(view), "already-running");
}

void DesktopStartupUi::showStartupFailure() {
  show(views_.startupFailure ? views_.startupFailure() : nullptr, "startup-failure");
}

void DesktopStartupUi::showApp(AppServices& services) {
  LumarexAppOptions options = appOptions_ ? appOptions_(services, uiServices_) : LumarexAppOptions{};
  // What appOptions_ set wins; only the gaps are filled here. Sharing brightness_ makes the app
  // follow the same object that platformBrightness() refreshes, instead of making its own.
  if (!options.preferredLanguages) options.preferredLanguages = host_.preferredLanguages;
  if (!options.brightness) options.brightness = brightness_;
  auto app = std::make_unique<LumarexApp>(services, std::move(options));
  // Read before show() takes ownership; it stays valid because roots_ never drops an entry.
  app_ = app.get();
  // The library rescans when the window comes back to the front.
  AlbumsProvider& albumsState = services.library.albumsState;
  lifecycle_.signalChanged().connect(
      [&albumsState](AppLifecycleState state) { albumsState.didChangeAppLifecycleState(state); });
  // The sync engine writes its state as the window goes, before the process
  // ends, and may run as it comes back.
  SyncProvider& syncEngine = services.sync.engine;
  lifecycle_.signalChanged().connect([this, &syncEngine](AppLifecycleState state) {
    // Detached is the one state the engine does not get as a state change: its write becomes a
    // task that exitWork_ holds the application open for.
    if (state == AppLifecycleState::detached)
      exitWork_.keepRunningFor(syncEngine.persistBeforeExit());
    else
      syncEngine.didChangeAppLifecycleState(state);
  });
  show(std::move(app), "lumarex-app");
}

ExportPickers DesktopStartupUi::exportPickers(NavigatorKey key, AppLockAccess* lock) {
  return ExportDialogs(dialogParentOf(std::move(key)), lock).pickers();
}

std::shared_ptr<SensitiveClipboard> DesktopStartupUi::sensitiveClipboard() {
  return std::make_shared<GtkSensitiveClipboard>();
}

std::function<void(int count)> DesktopStartupUi::sharedMoveNotice(NavigatorKey key) {
  return [key = std::move(key)](int count) { showSharedMoveNotice(key, count); };
}

Task<void> DesktopStartupUi::clearScreensBehindLock(NavigatorKey key, std::function<void()> emptyImageCache) {
  // The qualifier picks the free function; the bare name would find this method and call it
  // without end.
  co_await ui::clearScreensBehindLock(std::move(key), std::move(emptyImageCache));
}

}  // namespace lumarex::ui
