#pragma once

#include <functional>
#include <string>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/timers.hpp"
#include "l10n/app_localizations.hpp"

namespace lumarex {
class AlbumsProvider;
class DecodedImageMemory;
class MediaExportService;
class WallpaperService;
}  // namespace lumarex

namespace lumarex::ui {

// What an action on a media item reads of the screen that hosts it: the
// navigator its dialogs and messages go to, the library, and whether the
// host is still there after an await.
struct MediaActionContext {
  NavigatorKey key;
  AlbumsProvider& albums;
  // The library test of the album repository the albums state holds: whether
  // a folder is or lies inside the library.
  std::function<Task<bool>(std::string folder)> isInsideLibrary;
  const MediaExportService& exportService;
  Timers& timers;
  // Alive while the hosting screen is.
  LifeToken host;
  // Sets the desktop background; none where no desktop can be given one.
  WallpaperService* wallpaper = nullptr;
  // The decoded pictures every view shows: emptied after an edit in place.
  DecodedImageMemory* decodedImages = nullptr;

  bool hostExists() const { return host.alive() && key.mounted(); }
  // The catalogue of the navigator's language; English without a navigator.
  const AppLocalizations& texts() const;
};

}  // namespace lumarex::ui
