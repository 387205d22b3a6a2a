#pragma once

#include <memory>

#include "core/task_scope.hpp"
#include "screen_logic/settings/albums_folder_choice.hpp"
#include "screen_logic/settings/thumbnail_cache_section_state.hpp"
#include "ui/features/settings/settings_store_section.hpp"
#include "ui/features/settings/storage_section_services.hpp"

namespace lumarex::ui {

class OwnStorageSettingsSection;

// Where the library lives and what the app keeps on disk: the own storage
// first, the default albums folder with its chooser, and the image cache.
// Rebuilt when the settings store or the albums state changes; the own
// storage's section and the image cache's status are kept across rebuilds.
class StorageSettingsSection : public SettingsStoreSection {
 public:
  StorageSettingsSection(SettingsProvider& settings, LocaleScope& scope, StorageSectionServices& services);
  ~StorageSettingsSection() override;

  const ThumbnailCacheSectionState& thumbnailCache() const { return thumbnails_; }

 protected:
  Gtk::Widget* build() override;

 private:
  Gtk::Widget* albumsFolderGroup();
  void chooseFolder();
  void useSystemFolder();
  AlbumsFolderPorts folderPorts();
  void showMessage(const std::string& text);

  StorageSectionServices& services_;
  ThumbnailCacheSectionState thumbnails_;
  // Kept across rebuilds: it holds the form and a save that may be running.
  std::unique_ptr<OwnStorageSettingsSection> ownStorage_;
  sigc::connection albumsChanged_;
  sigc::connection thumbnailsChanged_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
