#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/navigator_key.hpp"
#include "providers/settings_provider.hpp"
#include "services/library/folder_access.hpp"
#include "startup/account_area.hpp"
#include "startup/app_services.hpp"
#include "startup/desktop_area.hpp"
#include "startup/intelligence_area.hpp"
#include "startup/library_area.hpp"
#include "startup/media_area.hpp"
#include "startup/own_storage_area.hpp"
#include "startup/screen_neighbours.hpp"
#include "startup/service_time_limits.hpp"
#include "startup/sharing_area.hpp"
#include "startup/sync_area.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/instance/app_preferences.hpp"
#include "storage/instance/install_marker.hpp"

namespace lumarex {

class WindowChrome;

// Every long-lived object of a start, owned here and handed down to the
// objects and screens that need it; nothing below reaches for a global to
// find one. The app's entry keeps its root until the process ends, so
// objects built before a failure stay alive, like the instance lock. A test
// makes a root of its own per case, over a folder of its own.
//
// Build order. startApp calls one builder per area, and the areas' objects
// come in this order (each builder takes only objects built before it):
//   desktop       external-media service and the launch file, settings
//   library       album repository
//   account       HTTP client and the one API client
//   intelligence  tag store
//   library       albums state and the stores of what it derives
//   intelligence  view counts and the place list, over those stores
//   account       session repository and state
//   sync          own-storage access, sync repository, sync state (after
//                 the device-media service, whose location access it asks)
//   media         remote media cache
//   account       the session's local-data delegate
//   sharing       shares
//   account       account deletion, 2-step
//   sharing       notification repository, shared-activity state
//   library       camera import
// then the settings and the cached session load, the app lock is built and
// loaded, and the desktop's export dialogs, which follow the lock, are
// built. An area that the order visits more than once gets one builder per
// visit, named after what it builds.
//
// Process globals. Only these stay process-wide, each for the reason on its
// line; any other object belongs to this root.
// - engine::appMessenger(), AppHost::current(): clients reach the runner's one host table at each use.
// - WindowChrome::instance(): the runner answers the chrome channel to one handler; this root takes it.
// - WorkerLanes::process(): one set of worker threads for the process (core/worker_lanes.hpp).
// - KillableWorker::platform(): the helper program is located once and shared by every job.
// - The frame extractors' queue and the player kit's answer: libmpv loads once, one hidden player.
// - libmpv's entry points (mpv_library.cpp): the shared library opens once and stays open for
//   the players' threads and its own.
// - The toolkit's error-view builder (safe_build.hpp): installed once, read by every safeBuild.
// - The toolkit's animation switch (animation.hpp): one setting for every animated widget.
// - The date patterns of each locale (media_date_format.cpp): ICU's locale data, built once for every thread.
struct CompositionRoot {
  // `windowChrome` is the window's chrome client; `supportDirectory` the
  // application support directory, where the lock, the preferences and the
  // boxes live.
  CompositionRoot(WindowChrome& windowChrome, std::filesystem::path supportDirectory);
  CompositionRoot(const CompositionRoot&) = delete;
  CompositionRoot& operator=(const CompositionRoot&) = delete;

  // Made for every start, whether or not it gets the library. The lock
  // comes first: the preferences store asks it before every write.
  WindowChrome& windowChrome;
  const std::filesystem::path supportDirectory;
  AppInstanceLock instanceLock;
  AppPreferences preferences{supportDirectory, instanceLock};
  InstallMarker installMarker{[this] { return preferences.open(); }};
  AppBoxOpener boxes{instanceLock};
  // Disabled on this platform: every call returns at once.
  FolderAccess folderAccess{[this] { return preferences.open(); }};
  bool ownsLibrary = false;
  // Read as the account and sync areas are built; the app keeps the
  // defaults.
  ServiceTimeLimits timeLimits;

  // With the library, by area, in build order.
  std::optional<ui::NavigatorKey> navigatorKey;
  DesktopArea desktop;
  MediaArea media;
  LibraryArea library;
  IntelligenceArea intelligence;
  AccountArea account;
  // After the account: it follows the session's user and shares its keyring.
  OwnStorageArea ownStorage;
  SyncArea sync;
  SharingArea sharing;
  // Stand-ins for the areas the screens read but that are not built yet.
  NeighbourStandIns neighbours;
  // What the application root is given, once every area is built.
  std::unique_ptr<AppServices> services;

  // Without the library: the settings read only for the already-running app.
  std::unique_ptr<SettingsProvider> alreadyRunningSettings;
};

}  // namespace lumarex
