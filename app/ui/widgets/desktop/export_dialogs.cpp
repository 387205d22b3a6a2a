/*
 * Opens the folder and save choosers for exports and hands back the first chosen path. Each pick
 * builds its chooser inside whileAwayFromApp, because NativeChooserAwaiter checks the lock as soon
 * as it is constructed. The answer comes back through a local of the outer coroutine, which the
 * inner lambda fills by reference.
 */
#include "ui/widgets/desktop/export_dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "ui/widgets/desktop/native_file_chooser.hpp"

namespace lumarex {

ExportDialogs::ExportDialogs(std::function<GtkWindow*()> parent, AppLockAccess* lock)
    : parent_(std::move(parent)), lock_(lock) {}

Task<PickedPath> ExportDialogs::pickFolder(std::string title) const {
  PickedPath picked;
  co_await whileAwayFromApp(lock_, [&]() -> Task<void> {
    picked = firstPath(co_await NativeChooserAwaiter(
        newNativeChooser(parent_ ? parent_() : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title), lock_));
  });
  co_return picked;
}

Task<PickedPath> ExportDialogs::pickSaveFile(std::string proposedName) const {
  PickedPath picked;
  co_await whileAwayFromApp(lock_, [&]() -> Task<void> {
    auto chooser = newNativeChooser(parent_ ? parent_() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser.get()), true);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser.get()), proposedName.c_str());
    picked = firstPath(co_await NativeChooserAwaiter(std::move(chooser), lock_));
  });
  co_return picked;
}

ExportPickers ExportDialogs::pickers() const {
  // Both pickers share one copy of this object, so they still work after the original is gone. The
  // lock pointer in the copy must outlive them too.
  auto self = std::make_shared<ExportDialogs>(*this);
  return {.pickFolder = [self] { return self->pickFolder(); },
          .pickSaveFile = [self](std::optional<std::string>,
                                 std::string name) { return self->pickSaveFile(std::move(name)); }};
}

}  // namespace lumarex
