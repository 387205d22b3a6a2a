#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "ui/app/camera_prompts/camera_prompt_sources.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/selectable_option_card.hpp"

namespace lumarex::ui {

enum class MediaLibraryPermissionChoice { allow, notNow, openSettings };
enum class FullFileAccessChoice { openSettings, notNow };

// The access explainer; `refused` adds the hint for access refused before
// and offers the settings instead of the system question.
Task<std::optional<MediaLibraryPermissionChoice>> showMediaLibraryPermissionDialog(NavigatorKey key, bool refused);
Task<std::optional<FullFileAccessChoice>> showFullFileAccessDialog(NavigatorKey key);
// The history-import question, following the source while it is open.
Task<std::optional<CameraHistoryImportDecision>> showCameraHistoryImportDialog(NavigatorKey key,
                                                                               CameraImportPromptSource& source,
                                                                               std::string albumName);

// "1.5 MB": divided by 1024 up to four times, one decimal below 100 for every
// unit above bytes.
std::string cameraImportByteSize(std::int64_t bytes);

// Which album holds this device's camera photos: one card per candidate and
// a last one for a new album; "Use this album" waits for a choice.
class CameraAlbumQuestionDialog : public Gtk::Box {
 public:
  CameraAlbumQuestionDialog(NavigatorKey key, std::vector<CameraAlbumCandidate> candidates);

  // The chosen album id; the empty text stands for a new album.
  const std::optional<std::string>& selected() const { return selected_; }

 private:
  void select(std::string albumId);

  NavigatorKey key_;
  std::optional<std::string> selected_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label message_;
  Gtk::RadioButton::Group group_;
  std::vector<std::unique_ptr<SelectableOptionCard>> cards_;
  std::vector<std::string> cardIds_;
  std::unique_ptr<BaseButton> notNow_;
  std::unique_ptr<BaseButton> confirm_;
  std::unique_ptr<BaseDialog> frame_;
};

Task<std::optional<CameraAlbumQuestionAnswer>> showCameraAlbumQuestionDialog(
    NavigatorKey key, std::vector<CameraAlbumCandidate> candidates);

// Shows the camera-album question when the sync engine has one open: marks
// it asked first, so it is shown once, then hands an answer to the engine.
// Closing without an answer leaves it asked and unanswered.
Task<void> showCameraAlbumQuestion(NavigatorKey key, CameraAlbumQuestionSource& sync);

}  // namespace lumarex::ui
