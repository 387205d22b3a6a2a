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
#include "startup/library_area.hpp"
#include "startup/media_area.hpp"
#include "startup/screen_neighbours.hpp"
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
//   library       albums state
//   account       session repository and state
//   sync          own-storage access, sync repository, sync state
//   media         remote media cache
//   account       the session's local-data delegate
//   sharing       shares
//   account       account deletion, 2-step
//   sharing       notification repository, shared-activity state
//   library       camera import
// then the settings and the cached session load, and the app lock is built
// and loaded. An area that the order visits more than once gets one builder
// per visit, named after what it builds.
//
// Process globals. Only these stay process-wide, each for its reason; any
// other object belongs to this root.
// - engine::appMessenger() and AppHost::current() (engine/app_host.hpp): the
//   runner hands its host table to the library's C entry once, and channel
//   clients resolve the current host at each use, so a client made before
//   the host (or kept across the fake hosts of tests) never holds one that
//   is gone.
// - WindowChrome::instance() (services/window_chrome): the runner's window
//   answers the chrome channel to one handler per process, and the frame
//   widgets find the client from any depth of the widget tree, including the
//   stand-alone start-up failure and already-running apps that show without
//   this root's objects. The root takes it by reference and hands it down.
// - WorkerLanes::process(): kept, see app/core/worker_lanes.hpp.
// - KillableWorker::platform() (services/worker): the located helper
//   program, shared by every reader that runs a job.
// - The frame extractors' queue and the player kit's set-up answer
//   (common/video): at most one hidden player may exist in the process,
//   whichever extractor made it, and libmpv loads once.
// - The toolkit's error-view builder (ui/toolkit/safe_build.hpp): start-up
//   installs it once; every view that builds through safeBuild reads it.
// - The toolkit's animation switch (ui/toolkit/animation.hpp): one setting
//   for every animated widget.
// - The export service's desktop dialogs (services/export): the viewer and
//   the photo book reach its shared instance from deep inside their views;
//   the desktop's start-up UI sets the dialogs once before the app shows.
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

  // With the library, by area, in build order.
  std::optional<ui::NavigatorKey> navigatorKey;
  DesktopArea desktop;
  MediaArea media;
  LibraryArea library;
  AccountArea account;
  // Stand-ins for the areas the screens read but that are not built yet.
  NeighbourStandIns neighbours;
  // What the application root is given, once every area is built.
  std::unique_ptr<AppServices> services;

  // Without the library: the settings read only for the already-running app.
  std::unique_ptr<SettingsProvider> alreadyRunningSettings;
};

}  // namespace lumarex
