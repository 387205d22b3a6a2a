#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <memory>

#include "core/task.hpp"
#include "ui/features/export_library/export_library_dialog_state.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"

namespace lumarex::ui {

// Hands the whole library back as plain files: explains the export, asks
// for a folder, copies with a progress bar and ends with a summary. A click
// outside never closes it; while it copies, Escape, the close control and a
// back request only stop the copy before its next file.
class ExportLibraryDialog : public Gtk::Box {
 public:
  ExportLibraryDialog(Route& route, NavigatorKey key, ExportLibraryServices services);
  ~ExportLibraryDialog() override;

  // Shows the dialog on the key's navigator; ends when it closes (at once
  // when no navigator is mounted).
  static Task<void> show(NavigatorKey key, ExportLibraryServices services);

  ExportLibraryDialogState& state() { return state_; }

 private:
  void refresh();
  void startRun();
  // Escape, the close control and back requests: refused while copying,
  // which stops the copy instead.
  bool allowClose();

  NavigatorKey key_;
  LocaleScope& scope_;
  ExportLibraryDialogState state_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label explanation_;
  Gtk::ProgressBar loadingBar_;
  Gtk::Box progressBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::ProgressBar progressBar_;
  Gtk::Label progressText_;
  Gtk::Label message_;
  BaseButton cancel_;
  BaseButton close_;
  BaseButton chooseFolder_;
  std::unique_ptr<BaseDialog> frame_;
  sigc::connection pulse_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
