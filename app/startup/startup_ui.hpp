#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "l10n/app_locale.hpp"
#include "services/app_lock/sensitive_clipboard.hpp"
#include "services/export/media_export_service.hpp"
#include "themes/brightness.hpp"
#include "themes/theme_data.hpp"

namespace lumarex {

struct AppServices;
class AppLockAccess;
class AppLockActivityWatch;

// What the start-up sequence asks of the user interface. The desktop
// implementation puts the roots into the runner's view; tests record the
// calls. Exactly one of the three `show` calls ends a start, except that a
// failure while starting the app root is followed by the failure view.
class StartupUi {
 public:
  virtual ~StartupUi() = default;

  // The window-chrome client's start-up exchange with the runner.
  virtual Task<void> initWindowChrome() = 0;
  // From now on a view that throws while it builds is replaced by the
  // error view.
  virtual void installErrorView() = 0;
  // The platform's brightness at this moment.
  virtual Task<Brightness> platformBrightness() = 0;

  // The small app of a process that does not own the library.
  virtual void showAlreadyRunning(const ThemeData& theme, const std::optional<AppLocale>& locale) = 0;
  // The app that says start-up failed.
  virtual void showStartupFailure() = 0;
  // The application root over the objects start-up built.
  virtual void showApp(AppServices& services) = 0;

  // The system clipboard for copies of secrets; none where there is no
  // display.
  virtual std::shared_ptr<SensitiveClipboard> sensitiveClipboard() { return nullptr; }
  // The main window's lifecycle and input as the app lock watches them; none
  // where there is no window.
  virtual AppLockActivityWatch* appLockActivity() { return nullptr; }
  // The desktop's folder and save dialogs for exports, over the window of
  // the navigator `key` names and away from the app as `lock` sees it (none
  // without a lock, else it outlives the pickers); none where there is no
  // display, so every export ends as if the user had cancelled.
  virtual ExportPickers exportPickers(ui::NavigatorKey /*key*/, AppLockAccess* /*lock*/) { return {}; }
  // After the session was ended over the app lock: only the sign-in route is
  // left and no picture of the session stays in memory.
  // `emptyImageCache` drops the decoded pictures the app keeps in memory.
  // Tells the user that this many moves out of shared albums were refused,
  // as a transient message above the navigator `key` names (nothing while
  // none is mounted); empty where there is no display.
  virtual std::function<void(int count)> sharedMoveNotice(ui::NavigatorKey /*key*/) { return {}; }
  virtual Task<void> clearScreensBehindLock(ui::NavigatorKey, std::function<void()> /*emptyImageCache*/) { co_return; }
};

}  // namespace lumarex
