#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/screens/home/home_album_actions.hpp"
#include "ui/widgets/desktop/file_open_dialogs.hpp"

namespace lumarex::home {

// The add flow's folder and file pickers as the desktop's open dialogs. The
// add flow runs them away from the app itself, so `dialogs` needs no lock of
// its own. The file dialog is titled `filesTitle()` and has one filter of
// the import types, named after them. The dialogs keep no copies, so the
// picker cache is left unset.
void useDesktopPickers(HomeAlbumActionPorts& ports, std::shared_ptr<const FileOpenDialogs> dialogs,
                       std::function<std::string()> filesTitle);

}  // namespace lumarex::home
