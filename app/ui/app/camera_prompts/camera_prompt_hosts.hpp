#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>

#include <functional>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/app/camera_prompts/camera_prompt_sources.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class SettingsProvider;
class SignedInFacts;
}  // namespace lumarex

namespace lumarex::ui {

// The layers that serve a device camera roll. Each shows its child unchanged
// and adds a dialog or a card only when its condition holds; on this desktop
// the photo library is not gated, the camera import never waits for a
// decision or imports, and the sync engine asks no camera-album question,
// so none of them ever shows anything. They still listen and evaluate.

// Asks for access to the photo library once per session token.
class MediaLibraryPermissionHost : public Gtk::Box {
 public:
  struct Options {
    NavigatorKey key;
    CameraImportPromptSource& camera;
    SignedInFacts* signedIn = nullptr;
    SettingsProvider* settings = nullptr;
    std::function<std::optional<std::string>()> sessionToken;
    // Reloads the albums after access was granted.
    std::function<void()> reloadAlbums;
  };

  MediaLibraryPermissionHost(Gtk::Widget& child, Options options);

  // Whether the prompt would show now.
  bool promptDue() const;

 private:
  void evaluate();
  Task<void> maybePrompt();
  Task<void> showExplainer(bool refused);

  Options options_;
  bool showing_ = false;
  bool asked_ = false;
  bool evaluating_ = false;
  std::optional<std::string> lastToken_;
  TaskScope tasks_;
};

// Asks whether the photos already on the device should be imported.
class CameraImportOptInHost : public Gtk::Box {
 public:
  CameraImportOptInHost(Gtk::Widget& child, NavigatorKey key, CameraImportPromptSource& camera);

 private:
  void evaluate();
  Task<void> ask();

  NavigatorKey key_;
  CameraImportPromptSource& camera_;
  bool showing_ = false;
  bool dismissed_ = false;
  TaskScope tasks_;
};

// Asks, once, which album of the account holds the device's camera photos.
class CameraAlbumQuestionHost : public Gtk::Box {
 public:
  CameraAlbumQuestionHost(Gtk::Widget& child, NavigatorKey key, CameraAlbumQuestionSource* sync);
  ~CameraAlbumQuestionHost() override;

 private:
  void evaluate();
  Task<void> ask();

  NavigatorKey key_;
  CameraAlbumQuestionSource* sync_;
  bool asking_ = false;
  bool pending_ = false;
  LifeGuard life_;
};

// A small card along the bottom while an import of at least two items runs;
// it takes no pointer input.
class CameraImportProgressOverlay : public Gtk::Overlay {
 public:
  CameraImportProgressOverlay(Gtk::Widget& child, CameraImportPromptSource& camera, LocaleScope& scope);
  ~CameraImportProgressOverlay() override;

  bool cardShown() const { return card_.get_visible(); }

 private:
  void refresh();

  CameraImportPromptSource& camera_;
  LocaleScope& scope_;
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label label_;
  Gtk::ProgressBar bar_;
  sigc::connection changed_;
  sigc::connection language_;
};

}  // namespace lumarex::ui
