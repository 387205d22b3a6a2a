#pragma once

#include "ui/features/settings/settings_store_section.hpp"

namespace lumarex {
class AlbumsProvider;
class CameraImportPromptSource;
}  // namespace lumarex

namespace lumarex::ui {

// The album that receives camera captures, and what the camera import says
// of its access to a camera library. Without the import only the album row
// shows; without an albums state only the automatic choice is offered.
class CameraSettingsSection : public SettingsStoreSection {
 public:
  CameraSettingsSection(SettingsProvider& settings, LocaleScope& scope, AlbumsProvider* albums,
                        CameraImportPromptSource* cameraImport);
  ~CameraSettingsSection() override;

 protected:
  Gtk::Widget* build() override;

 private:
  Gtk::Widget* importStatus();

  AlbumsProvider* albums_;
  CameraImportPromptSource* cameraImport_;
  sigc::connection albumsChanged_;
  sigc::connection importChanged_;
};

}  // namespace lumarex::ui
