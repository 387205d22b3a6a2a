#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "core/timers.hpp"
#include "providers/settings_provider.hpp"
#include "services/export/media_export_service.hpp"
#include "services/external_media/external_media_open.hpp"
#include "services/external_media/external_media_open_service.hpp"
#include "services/wallpaper/wallpaper_service.hpp"
#include "startup/desktop_services.hpp"

namespace lumarex {

class AppPreferences;
class FolderAccess;
struct CompositionRoot;
class StartupUi;

// The desktop area's objects, owned by the composition root.
struct DesktopArea {
  std::unique_ptr<ExternalMediaOpenService> externalMedia;
  std::optional<ExternalMediaOpen> initialExternalFile;
  // The platform's initial route name, set before the area is built.
  std::optional<std::string> initialRouteName;
  std::unique_ptr<SettingsProvider> settings;
  // The screens' timers, made on the UI thread.
  std::unique_ptr<GLibTimers> timers;
  std::unique_ptr<WallpaperService> wallpaper;
  // Exports ask for their folder and file through the desktop's dialogs.
  std::unique_ptr<ExportFolderAccess> exportFolders;
  std::unique_ptr<MediaExportService> exports;
  // The group handed to the screens, once the area is built.
  std::optional<DesktopServices> services;
};

// Builds the desktop area in start-up order: the external-media service and
// the file handed over at launch (the command line's, else the one the
// runner holds), then the settings store, not loaded yet, the screens'
// timers and the wallpaper service over the runner's wallpaper channel.
// `arguments` are the runner's command-line arguments after the program
// name.
Task<void> buildDesktopArea(CompositionRoot& root, std::vector<std::string> arguments);

// Builds the export service over the start-up UI's dialogs, which run away
// from the app as the app lock sees it, so it follows the app lock; then
// publishes the desktop area.
void buildMediaExport(CompositionRoot& root, StartupUi& ui);

// A settings store over the app's preferences, with the platform's defaults;
// with `folderAccess`, a changed albums folder is remembered and the old one
// forgotten through it; `applyThumbnailProfile` receives the thumbnail
// level when the settings load and whenever it changes.
std::unique_ptr<SettingsProvider> makeAppSettings(
    AppPreferences& preferences, FolderAccess* folderAccess = nullptr,
    std::function<void(const LocalImageThumbnailCacheProfile&)> applyThumbnailProfile = {});

// Asks the runner's wallpaper channel for its description: none for an empty
// answer, WallpaperChannelUnavailable when the channel is not served or
// answers an error. Map entries of other kinds than text, numbers and
// booleans read as null.
Task<std::optional<nlohmann::json>> describeWallpaperTargetOverChannel();

}  // namespace lumarex
