#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"

namespace lumarex {

using PickedPath = std::optional<std::string>;

// The desktop's dialogs, given by the UI layer so that this layer and its tests
// never open one. Each answers the chosen path, or none when the user
// cancels.
struct ExportPickers {
  // The folder dialog (the portal's file chooser in folder mode).
  std::function<Task<PickedPath>()> pickFolder;
  // The save dialog with the proposed name; the extension (without its dot)
  // is what the source file has, for a dialog that can filter by it.
  std::function<Task<PickedPath>(std::optional<std::string> extension, std::string proposedName)> pickSaveFile;
  // Runs a dialog while the app is away for it, so that the app lock does not
  // take the moment for the user leaving; runs it plainly when not given.
  std::function<Task<PickedPath>(std::function<Task<PickedPath>()> dialog)> whileAway;
};

// Where the desktop's export folder comes from. This platform's host serves
// no folder channel, so a folder always comes from the folder dialog and
// nothing needs releasing.
class ExportFolderAccess {
 public:
  explicit ExportFolderAccess(std::function<Task<PickedPath>()> pickFallback);

  static constexpr bool usesChannel() { return false; }
  Task<PickedPath> pick() const;
  void release(std::string_view folder) const;

 private:
  std::function<Task<PickedPath>()> pickFallback_;
};

class MediaExportService {
 public:
  MediaExportService(const ExportFolderAccess& folders, ExportPickers pickers);

  Task<PickedPath> pickDirectory() const;
  Task<PickedPath> pickSaveFile(std::optional<std::string> extension, std::string proposedName) const;
  void releaseDirectory(std::string_view folder) const;

  // The file name's extension without its dot; none when it has none.
  static std::optional<std::string> extensionOf(std::string_view fileName);

 private:
  Task<PickedPath> away(std::function<Task<PickedPath>()> dialog) const;

  const ExportFolderAccess& folders_;
  ExportPickers pickers_;
};

}  // namespace lumarex
