#pragma once

#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "repositories/existing_photo_folders.hpp"
#include "services/export/media_export_service.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"
#include "ui/widgets/glass_panel.hpp"
#include "ui/widgets/selectable_option_card.hpp"

namespace lumarex {
class AlbumsProvider;
class AuthProvider;
class SettingsProvider;
}  // namespace lumarex

namespace lumarex::ui {

// What the first-run library setup is built with. Everything named lives
// as long as the app.
struct FirstRunSetupServices {
  NavigatorKey key;
  SettingsProvider& settings;
  AlbumsProvider& albums;
  // The signed-in session; none where the account area is not built, which
  // counts as nobody signed in.
  const AuthProvider* auth = nullptr;
  // The desktop's folder dialog, run while the app is away for it (so the
  // app lock does not take the moment); the chosen folder or none.
  std::function<Task<PickedPath>()> pickFolder;
  // Looks for folders with photos beside the proposed albums folder; gives
  // up by itself after its time limit and never fails.
  std::function<Task<std::optional<ExistingPhotoFolders>>(std::string proposed)> probeFolders;
};

// The screen of "/setup": where the library folder should be, asked once
// before the library is first used. Offers the suggested folder or one the
// user picks; when folders with photos already sit beside the suggested
// folder, asks whether their parent becomes the library. Nothing is stored
// until the user confirms; then the choice is stored, setup is marked done,
// the albums load and the screen makes way for the next route.
class FirstRunSetupView : public Gtk::Box {
 public:
  enum class ProbeState { notStarted, running, done };
  enum class LibraryChoice { existingFolders, newLibrary };

  FirstRunSetupView(LocaleScope& scope, FirstRunSetupServices services);
  ~FirstRunSetupView() override;

  ProbeState probeState() const { return probeState_; }
  bool busy() const { return busy_; }

 private:
  // The configured albums folder, else the platform's default, else "".
  std::string suggestedFolder() const;
  void startProbeOnce();
  Task<void> probe(std::string folder);
  Task<void> pickFolder();
  Task<void> confirm();
  void choose(LibraryChoice choice);
  void update();
  void setBusy(bool busy);

  LocaleScope& scope_;
  FirstRunSetupServices services_;

  std::optional<std::string> chosenPath_;
  bool busy_ = false;
  ProbeState probeState_ = ProbeState::notStarted;
  std::optional<ExistingPhotoFolders> probeResult_;
  std::optional<LibraryChoice> choice_;

  Gtk::ScrolledWindow scroll_;
  Gtk::Box centre_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Box> column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 16};
  std::unique_ptr<GlassPanel> panel_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Label locationTitle_;

  // The plain form.
  Gtk::Box plain_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label locationBody_;
  Gtk::Box folderBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label folderLabel_;
  Gtk::Label folderPath_;
  Gtk::Label existingNote_;
  Gtk::Box checking_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Spinner spinner_;
  Gtk::Label checkingText_;
  Gtk::FlowBox plainActions_;
  BaseButton useFolder_;
  BaseButton chooseFolder_;

  // The existing-folders form.
  Gtk::Box existing_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box foundBox_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image foundIcon_;
  Gtk::Box foundTexts_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label foundText_;
  Gtk::Label foundQuestion_;
  Gtk::RadioButton::Group cards_;
  SelectableOptionCard useExisting_;
  SelectableOptionCard startFresh_;
  Gtk::Box chosenBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label chosenLabel_;
  Gtk::Label chosenPathText_;
  Gtk::FlowBox existingActions_;
  BaseButton confirmExisting_;
  BaseButton chooseFolderExisting_;

  std::unique_ptr<WindowChromeScreen> screen_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
