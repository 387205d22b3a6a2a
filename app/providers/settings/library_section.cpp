/*
 * Holds the library settings in one record and carries their changes to the preferences store, the
 * thumbnail cache and the platform's folder services. Construction gives defaults, load replaces
 * them with stored values, and loadPlatformFolder separately adds what the platform reports.
 * Setters that find nothing to change return before any write or notification. The two methods
 * that replace an album id write without notifying.
 */
#include "providers/settings/library_section.hpp"

#include <algorithm>
#include <utility>

namespace lumarex::settings {

// The two platform folder fields have no table entry, so they start as false and none and load
// leaves them alone.
LibrarySection::LibrarySection(SettingsLink& link, const SettingsProviderServices& services)
    : SettingsSection(link), services_(services), values_(defaultsOf<LibraryValues>(kTable)) {}

void LibrarySection::load(const std::shared_ptr<PreferencesStore>& store) {
  loadSettings(store, "", values_, kTable);
  // Runs only after the whole table is read: a value of the wrong kind throws out of loadSettings,
  // and no profile is applied.
  services_.applyThumbnailProfile(thumbnailCacheProfileForLevel(values_.thumbnailCacheQualityLevel));
}

Task<void> LibrarySection::loadPlatformFolder() {
  auto folder = co_await services_.resolveDefaultAlbumsFolder();
  values_.supportsDefaultAlbumsFolder = folder.isSupported;
  // Passes through the same codec as the user's own path, so both have the same form.
  values_.platformDefaultAlbumsFolderPath = normalised(kDefaultAlbumsFolderPath.codec, folder.path);
}

// ---------------------------------------------------------------- albums folder and first run

Task<void> LibrarySection::setDefaultAlbumsFolderPath(std::optional<std::string> path) {
  // Normalised before the comparison, so a path that the codec turns into the present one counts
  // as no change.
  path = normalised(kDefaultAlbumsFolderPath.codec, std::move(path));
  if (path == values_.defaultAlbumsFolderPath) co_return;
  auto previous = std::exchange(values_.defaultAlbumsFolderPath, path);
  co_await store(values_, kDefaultAlbumsFolderPath);
  auto remember = services_.rememberFolder;
  auto forget = services_.forgetFolder;
  // The new folder is remembered before the old one is forgotten: going from /a to /b remembers
  // /b, then forgets /a. A first path only remembers, and clearing only forgets. If either call
  // throws, listeners are not told, though the path is already stored.
  if (path) co_await remember(*path);
  if (previous) co_await forget(*previous);
  link_.notify();
}

Task<void> LibrarySection::completeLibrarySetup(std::optional<std::string> path) {
  // The folder comes first, so a failure there leaves setup not marked as completed.
  co_await setDefaultAlbumsFolderPath(std::move(path));
  co_await change(values_, kLibrarySetupCompleted, true);
}

// ---------------------------------------------------------------- hidden albums

bool LibrarySection::isAlbumHidden(const std::string& albumId) const {
  const auto& ids = values_.hiddenAlbumIds;
  return std::find(ids.begin(), ids.end(), albumId) != ids.end();
}

Task<void> LibrarySection::setAlbumHidden(std::string albumId, bool hidden) {
  auto& ids = values_.hiddenAlbumIds;
  auto it = std::find(ids.begin(), ids.end(), albumId);
  bool present = it != ids.end();
  if (hidden == present) co_return;
  if (hidden) {
    ids.push_back(std::move(albumId));
  } else {
    // The iterator is still valid here because nothing has been awaited or added since the search.
    ids.erase(it);
  }
  co_await storeAndNotify(values_, kHiddenAlbumIds);
}

Task<void> LibrarySection::unhideAllAlbums() {
  if (values_.hiddenAlbumIds.empty()) co_return;
  values_.hiddenAlbumIds.clear();
  co_await storeAndNotify(values_, kHiddenAlbumIds);
}

Task<bool> LibrarySection::replaceHiddenAlbumId(std::string oldId, std::string newId) {
  auto& ids = values_.hiddenAlbumIds;
  auto it = std::find(ids.begin(), ids.end(), oldId);
  if (it == ids.end()) co_return false;
  ids.erase(it);
  // Checked after the erase, so replacing an id with itself keeps it. The new id goes to the end:
  // in a, b, c, replacing a with d gives b, c, d, while replacing a with c gives b, c.
  if (!isAlbumHidden(newId)) ids.push_back(std::move(newId));
  co_await store(values_, kHiddenAlbumIds);
  co_return true;
}

// ---------------------------------------------------------------- camera import answers

Task<void> LibrarySection::setCameraAlbumId(std::optional<std::string> id) {
  return change(values_, kCameraAlbumId, std::move(id));
}

Task<void> LibrarySection::setCameraHistoryImportDecision(std::optional<std::string> decision) {
  return change(values_, kCameraHistoryImportDecision, std::move(decision));
}

Task<void> LibrarySection::setCameraHistoryAlbumId(std::string id) {
  return change(values_, kCameraHistoryAlbumId, std::move(id));
}

Task<bool> LibrarySection::replaceCameraAlbumId(std::string oldId, std::string newId) {
  // With no camera album set, this differs from every old id, even an empty one.
  if (values_.cameraAlbumId != oldId) co_return false;
  values_.cameraAlbumId = newId;
  // The new id is written as given, even an empty one.
  co_await link_.put(std::string(kCameraAlbumId.key), PreferenceValue(std::move(newId)));
  co_return true;
}

// ---------------------------------------------------------------- one-way markers

Task<void> LibrarySection::setPushPermissionPromptSuppressed() {
  return change(values_, kPushPermissionPromptSuppressed, true);
}

Task<void> LibrarySection::markFullFileAccessOffered() {
  return change(values_, kFullFileAccessOffered, true);
}

// ---------------------------------------------------------------- thumbnails

Task<void> LibrarySection::setThumbnailCacheQualityLevel(int level) {
  level = normalised(kThumbnailCacheQualityLevel.codec, level);
  if (level == values_.thumbnailCacheQualityLevel) co_return;
  values_.thumbnailCacheQualityLevel = level;
  // Applied before the write is awaited, so the cache has the new profile even if storing the
  // level fails.
  services_.applyThumbnailProfile(thumbnailCacheProfileForLevel(level));
  co_await storeAndNotify(values_, kThumbnailCacheQualityLevel);
}

}  // namespace lumarex::settings
