#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "providers/neighbours/app_lock_access.hpp"
#include "services/export/media_export_service.hpp"
#include "ui/widgets/desktop/native_file_chooser.hpp"

typedef struct _GtkWindow GtkWindow;

namespace lumarex {

// The one filter of an open dialog: the name it shows under and the file
// extensions it lets through (lower case, without the dot; matched in any
// case).
struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileTypeFilter&) const = default;
};

// The file name pattern that matches `extension` in any case: "jpg" gives
// "*.[jJ][pP][gG]". The desktop portal and GTK's own dialog both match
// patterns case-sensitively.
std::string anyCasePattern(const std::string& extension);

// Who runs a dialog away from the app as the app lock sees it: the dialogs
// themselves, or their caller around each call.
enum class AwayFromAppBy { dialogs, caller };

// The desktop's dialogs that open existing files and folders: the file
// chooser of the XDG desktop portal (GtkFileChooserNative, which falls back
// to GTK's own dialog outside a portal session), not modal. Each dialog runs
// away from the app as the app lock sees it: by itself, or inside its
// caller's whileAwayFromApp, which the chooser checks.
class FileOpenDialogs {
 public:
  // `parent` gives the window the dialogs belong to (may give null); `lock`
  // is null only without an app lock and must outlive the dialogs.
  FileOpenDialogs(std::function<GtkWindow*()> parent, AppLockAccess* lock,
                  AwayFromAppBy awayBy = AwayFromAppBy::dialogs);

  // The chosen folder, or none when the user cancels.
  Task<PickedPath> pickFolder(std::string title) const;
  // One file that passes `filter`; none when the user cancels or the file
  // has no local path.
  Task<PickedPath> pickFile(std::string title, FileTypeFilter filter) const;
  // Any number of files that pass `filter`; none when the user cancels.
  Task<ChosenFiles> pickFiles(std::string title, FileTypeFilter filter) const;

 private:
  Task<ChosenFiles> open(int action, std::string title, const FileTypeFilter* filter, bool several) const;

  std::function<GtkWindow*()> parent_;
  AppLockAccess* lock_;
  AwayFromAppBy awayBy_;
};

}  // namespace lumarex
