#pragma once

namespace lumarex {

class ExternalMediaOpen;
class ExternalMediaOpenService;
class SettingsProvider;
class Timers;
class WallpaperService;
class WindowChrome;

// The desktop area of the app's objects: the settings store, files opened
// from outside, the window's chrome client, the UI thread's timers and the
// desktop background.
struct DesktopServices {
  ExternalMediaOpenService& externalMedia;
  // The file handed to the app at launch; null when there was none.
  const ExternalMediaOpen* initialExternalFile;
  SettingsProvider& settings;
  WindowChrome& windowChrome;
  // Timers on the UI thread's loop; set by the desktop area's builder.
  Timers* timers = nullptr;
  // Sets a picture as the desktop background; set by the desktop area's
  // builder.
  WallpaperService* wallpaper = nullptr;
};

}  // namespace lumarex
