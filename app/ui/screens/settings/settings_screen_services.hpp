#pragma once

#include <optional>

#include "ui/features/settings/storage_section_services.hpp"
#include "ui/screens/account/security/security_section_services.hpp"
#include "ui/widgets/app_version_label.hpp"

namespace lumarex {
class AlbumsProvider;
class CameraImportPromptSource;
class SettingsProvider;
}  // namespace lumarex

namespace lumarex::ui {

// What the settings screen needs of the app. The references must outlive
// the screen and every page it pushes.
struct SettingsScreenServices {
  SecuritySectionServices security;
  SettingsProvider& settings;
  // Whether the camera import is published at the root: the camera category
  // is offered only with it.
  bool cameraImportPublished = true;
  // The albums the camera album is chosen among, and the camera import whose
  // state the camera page shows; either may be missing.
  AlbumsProvider* albums = nullptr;
  CameraImportPromptSource* cameraImport = nullptr;
  // The app's version under the title; none shows nothing.
  VersionLookup version;
  // What the storage category works on; without it the category is empty.
  std::optional<StorageSectionServices> storage;
};

}  // namespace lumarex::ui
