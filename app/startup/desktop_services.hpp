#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "services/external_media/external_media_open.hpp"

namespace lumarex {

class ExternalMediaOpenService;
class MediaExportService;
class SettingsProvider;
class Timers;
class WallpaperService;
class WindowChrome;

// The desktop area of the app's objects: the settings store, files opened
// from outside, the window's chrome client, the UI thread's timers, the
// desktop background and the export dialogs.
struct DesktopServices {
  ExternalMediaOpenService& externalMedia;
  // The file handed to the app at launch; none when there was none.
  const std::optional<ExternalMediaOpen>& initialExternalFile;
  SettingsProvider& settings;
  WindowChrome& windowChrome;
  // The route the platform asked the app to start on; none when none. Only
  // the app's link parsers decide what it opens.
  const std::optional<std::string>& initialRouteName;
  // Timers on the UI thread's loop.
  Timers& timers;
  // Sets a picture as the desktop background.
  WallpaperService& wallpaper;
  // Exports, which ask for their folder and file through the desktop's
  // dialogs.
  const MediaExportService& exports;
  // The app's own data folder (boxes, trash, thumbnails, preferences),
  // which the albums folder must never reach.
  std::filesystem::path supportDirectory = {};
};

}  // namespace lumarex
