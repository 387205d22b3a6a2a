#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "providers/settings/setting_codecs.hpp"
#include "providers/settings/settings_section.hpp"
#include "providers/settings_provider_services.hpp"

namespace lumarex::settings {

// The albums folder and first run, hidden albums, the camera import's
// answers, the prompts already shown and the thumbnail quality.
struct LibraryValues {
  std::optional<std::string> cameraAlbumId;
  std::optional<std::string> cameraHistoryImportDecision;
  std::optional<std::string> cameraHistoryAlbumId;
  std::optional<std::string> cameraHistoryAlbumTitle;  // read only: nothing here writes it
  // Epoch milliseconds: device assets made before it are camera history.
  std::optional<std::int64_t> cameraHistoryImportCutoff;  // read only: nothing here writes it
  bool pushPermissionPromptSuppressed{};
  bool librarySetupCompleted{};
  std::vector<std::string> hiddenAlbumIds;  // in the order they were hidden
  bool fullFileAccessOffered{};
  std::optional<std::string> defaultAlbumsFolderPath;
  int thumbnailCacheQualityLevel{};

  // Found at load, never stored.
  bool supportsDefaultAlbumsFolder{};
  std::optional<std::string> platformDefaultAlbumsFolderPath;

  bool operator==(const LibraryValues&) const = default;
};

class LibrarySection : public SettingsSection {
 public:
  static constexpr auto kCameraAlbumId = setting("settings.camera_album_id", &LibraryValues::cameraAlbumId, Text{});
  static constexpr auto kCameraHistoryImportDecision =
      setting("settings.camera_history_import_decision", &LibraryValues::cameraHistoryImportDecision, Text{});
  static constexpr auto kCameraHistoryAlbumId =
      setting("settings.camera_history_album_id", &LibraryValues::cameraHistoryAlbumId, Text{});
  static constexpr auto kCameraHistoryAlbumTitle =
      setting("settings.camera_history_album_title", &LibraryValues::cameraHistoryAlbumTitle, Text{});
  static constexpr auto kCameraHistoryImportCutoff =
      setting("settings.camera_history_import_cutoff", &LibraryValues::cameraHistoryImportCutoff, OptionalCount{});
  static constexpr auto kPushPermissionPromptSuppressed = setting(
      "settings.push_permission_prompt_suppressed", &LibraryValues::pushPermissionPromptSuppressed, Flag{false});
  static constexpr auto kLibrarySetupCompleted =
      setting("settings.library_setup_completed", &LibraryValues::librarySetupCompleted, Flag{false});
  static constexpr auto kHiddenAlbumIds =
      setting("settings.hidden_album_ids", &LibraryValues::hiddenAlbumIds, TextSet{});
  static constexpr auto kFullFileAccessOffered =
      setting("settings.full_file_access_offered", &LibraryValues::fullFileAccessOffered, Flag{false});
  static constexpr auto kDefaultAlbumsFolderPath =
      setting("settings.default_albums_folder_path", &LibraryValues::defaultAlbumsFolderPath, TrimmedText{});
  static constexpr auto kThumbnailCacheQualityLevel = setting(
      "settings.thumbnail_cache_quality_level", &LibraryValues::thumbnailCacheQualityLevel, ClampedLevel{2, 0, 4});

  // In the order the load reads them; the thumbnail quality is handed to the
  // thumbnail cache as soon as it is read.
  static constexpr std::tuple kTable{kCameraAlbumId,
                                     kCameraHistoryImportDecision,
                                     kCameraHistoryAlbumId,
                                     kCameraHistoryAlbumTitle,
                                     kCameraHistoryImportCutoff,
                                     kPushPermissionPromptSuppressed,
                                     kLibrarySetupCompleted,
                                     kHiddenAlbumIds,
                                     kFullFileAccessOffered,
                                     kDefaultAlbumsFolderPath,
                                     kThumbnailCacheQualityLevel};

  // `services` outlives the section.
  LibrarySection(SettingsLink& link, const SettingsProviderServices& services);

  const LibraryValues& values() const { return values_; }
  void load(const std::shared_ptr<PreferencesStore>& store);
  // Asks the platform for its default albums folder.
  Task<void> loadPlatformFolder();

  Task<void> setDefaultAlbumsFolderPath(std::optional<std::string> path);
  Task<void> completeLibrarySetup(std::optional<std::string> path);

  bool isAlbumHidden(const std::string& albumId) const;
  Task<void> setAlbumHidden(std::string albumId, bool hidden);
  Task<void> unhideAllAlbums();

  Task<void> setCameraAlbumId(std::optional<std::string> id);
  Task<void> setCameraHistoryImportDecision(std::optional<std::string> decision);
  Task<void> setCameraHistoryAlbumId(std::string id);

  Task<void> setPushPermissionPromptSuppressed();
  Task<void> markFullFileAccessOffered();

  Task<void> setThumbnailCacheQualityLevel(int level);

  // Moving an album id, without a notification: each answers whether
  // something changed.
  Task<bool> replaceHiddenAlbumId(std::string oldId, std::string newId);
  Task<bool> replaceCameraAlbumId(std::string oldId, std::string newId);

 private:
  const SettingsProviderServices& services_;
  LibraryValues values_;
};

}  // namespace lumarex::settings
