#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "core/timers.hpp"
#include "providers/settings_provider.hpp"
#include "services/external_media/external_media_open.hpp"
#include "services/external_media/external_media_open_service.hpp"
#include "services/wallpaper/wallpaper_service.hpp"
#include "startup/desktop_services.hpp"

namespace lumarex {

class AppPreferences;
class FolderAccess;
struct CompositionRoot;

// The desktop area's objects, owned by the composition root.
struct DesktopArea {
  std::unique_ptr<ExternalMediaOpenService> externalMedia;
  std::optional<ExternalMediaOpen> initialExternalFile;
  std::unique_ptr<SettingsProvider> settings;
  // The screens' timers, made on the UI thread.
  std::unique_ptr<GLibTimers> timers;
  std::unique_ptr<WallpaperService> wallpaper;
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
