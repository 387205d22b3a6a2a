#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "providers/neighbours/app_lock_access.hpp"
#include "services/export/media_export_service.hpp"

typedef struct _GtkWindow GtkWindow;

namespace lumarex {

// The desktop's folder and save dialogs for exports: the file chooser of the
// XDG desktop portal (GtkFileChooserNative, which falls back to GTK's own
// dialog outside a portal session), not modal, with the chooser's own title.
// Each dialog runs away from the app as the app lock sees it: the user
// leaving for the dialog is not a reason to lock.
class ExportDialogs {
 public:
  // `parent` gives the window the dialogs belong to (may give null); `lock`
  // is none without an app lock and must outlive the dialogs.
  ExportDialogs(std::function<GtkWindow*()> parent, AppLockAccess* lock);

  // The chosen folder, or none when the user cancels; `title` replaces the
  // chooser's own title when given.
  Task<PickedPath> pickFolder(std::string title = {}) const;
  // The chosen file path, or none when the user cancels; the dialog asks
  // before it lets the user pick an existing file.
  Task<PickedPath> pickSaveFile(std::string proposedName) const;

  // Both dialogs as the export service's pickers.
  ExportPickers pickers() const;

 private:
  std::function<GtkWindow*()> parent_;
  AppLockAccess* lock_;
};

}  // namespace lumarex
