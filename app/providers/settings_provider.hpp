#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/intelligence/home_location.hpp"
#include "common/intelligence/on_this_day_settings.hpp"
#include "common/locale/app_locale.hpp"
#include "common/preferences/preferences_store.hpp"
#include "common/sync/sync_tuning.hpp"
#include "common/thumbnails/thumbnail_cache_profile.hpp"
#include "core/change_notifier.hpp"
#include "core/clock.hpp"
#include "core/generation.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "models/display_enumerations.hpp"
#include "models/gallery_preferences.hpp"
#include "providers/default_albums_folder.hpp"

namespace lumarex {

// A stored preference holds a value of another kind than its key takes.
class PreferenceKindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the settings store needs of its neighbours; every member has a
// working default for this platform.
struct SettingsProviderServices {
  // Opens the preferences store (waited for by `load`).
  std::function<Task<std::shared_ptr<PreferencesStore>>()> openPreferences;
  // The platform's default albums folder (waited for by `load`).
  std::function<Task<DefaultAlbumsFolderConfiguration>()> resolveDefaultAlbumsFolder;
  // Hands a thumbnail quality to the process-wide thumbnail cache.
  std::function<void(const LocalImageThumbnailCacheProfile&)> applyThumbnailProfile;
  // The library's folder-access service: keep and release access to an
  // albums folder. Without effect on this platform.
  std::function<Task<void>(std::string)> rememberFolder;
  std::function<Task<void>(std::string)> forgetFolder;
  // Where "now" comes from; the system clock when null.
  std::shared_ptr<const Clock> clock;
};

// The user's settings and the small facts remembered between runs. Every
// value is held in memory and each change is written to the preferences
// store at once; a change ends with one notification.
//
// Setters change memory first, then write and wait for the write, then
// notify; a setter whose value did not change does nothing. Until `load`
// has opened the store, setters only change memory and notify. A failed
// write (the store answers false) is ignored; an error thrown by the store
// reaches the caller after memory has changed, without a notification.
//
// The instance lives as long as the process; its coroutines check a life
// token after each wait all the same.
class SettingsProvider : public ChangeNotifier {
 public:
  explicit SettingsProvider(SettingsProviderServices services = {});

  // Opens the store and reads every value; notifies once at the end. A value
  // of the wrong kind (PreferenceKindError) or a sort override key that is
  // not valid percent-encoding (InvalidKeyEncoding) fails it; the values read
  // before the failure stay.
  Task<void> load();
  bool isLoaded() const { return store_ != nullptr; }

  // Appearance and language.
  AppThemeVariant themeVariant() const { return themeVariant_; }
  Task<void> setThemeVariant(AppThemeVariant variant);
  // The variant to build a theme from under a platform brightness.
  AppThemeVariant themeVariantFor(Brightness brightness) const {
    return resolveThemeVariant(themeVariant_, brightness);
  }
  const std::optional<std::string>& languageCode() const { return languageCode_; }
  // A code outside en, fr, de, it, es, ro counts as none (follow the system).
  Task<void> setLanguageCode(std::optional<std::string> code);
  std::optional<AppLocale> appLocale() const;
  MediaViewerBackground mediaViewerBackground() const { return mediaViewerBackground_; }
  Task<void> setMediaViewerBackground(MediaViewerBackground background);

  // Albums folder and first run.
  const std::optional<std::string>& defaultAlbumsFolderPath() const { return defaultAlbumsFolderPath_; }
  bool supportsDefaultAlbumsFolder() const { return supportsDefaultAlbumsFolder_; }
  const std::optional<std::string>& platformDefaultAlbumsFolderPath() const { return platformDefaultAlbumsFolderPath_; }
  std::optional<std::string> effectiveAlbumsFolderPath() const;
  bool librarySetupCompleted() const { return librarySetupCompleted_; }
  bool needsLibrarySetup() const { return supportsDefaultAlbumsFolder_ && !librarySetupCompleted_; }
  Task<void> setDefaultAlbumsFolderPath(std::optional<std::string> path);
  Task<void> resetDefaultAlbumsFolderPath();
  Task<void> completeLibrarySetup(std::optional<std::string> path);
  bool usesAppWithoutAccount() const { return usesAppWithoutAccount_; }
  Task<void> setUsesAppWithoutAccount(bool flag);

  // Hidden albums, in the order they were hidden.
  std::vector<std::string> hiddenAlbumIds() const { return hiddenAlbumIds_; }
  std::size_t hiddenAlbumCount() const { return hiddenAlbumIds_.size(); }
  bool isAlbumHidden(const std::string& albumId) const;
  Task<void> setAlbumHidden(std::string albumId, bool hidden);
  Task<void> unhideAllAlbums();

  // Camera import answers.
  const std::optional<std::string>& cameraAlbumId() const { return cameraAlbumId_; }
  Task<void> setCameraAlbumId(std::optional<std::string> id);
  const std::optional<std::string>& cameraHistoryImportDecision() const { return cameraHistoryImportDecision_; }
  Task<void> setCameraHistoryImportDecision(std::optional<std::string> decision);
  const std::optional<std::string>& cameraHistoryAlbumId() const { return cameraHistoryAlbumId_; }
  Task<void> setCameraHistoryAlbumId(std::string id);
  const std::optional<std::string>& cameraHistoryAlbumTitle() const { return cameraHistoryAlbumTitle_; }

  // One-way markers.
  bool pushPermissionPromptSuppressed() const { return pushPermissionPromptSuppressed_; }
  Task<void> setPushPermissionPromptSuppressed();
  bool fullFileAccessOffered() const { return fullFileAccessOffered_; }
  Task<void> markFullFileAccessOffered();

  // Sync and thumbnails.
  int syncAggressiveness() const { return syncAggressiveness_; }
  Task<void> setSyncAggressiveness(int level);
  const SyncTuning& syncTuning() const { return SyncTuning::forLevel(syncAggressiveness_); }
  bool syncOnMobileData() const { return syncOnMobileData_; }
  bool syncPinnedAlbums() const { return syncPinnedAlbums_; }
  Task<void> setSyncPinnedAlbums(bool flag);
  int thumbnailCacheQualityLevel() const { return thumbnailCacheQualityLevel_; }
  Task<void> setThumbnailCacheQualityLevel(int level);
  LocalImageThumbnailCacheProfile thumbnailCacheProfile() const {
    return thumbnailCacheProfileForLevel(thumbnailCacheQualityLevel_);
  }

  // On this day and trips.
  OnThisDayFrequency onThisDayFrequency() const { return onThisDayFrequency_; }
  Task<void> setOnThisDayFrequency(OnThisDayFrequency frequency);
  OnThisDaySlideshowSize onThisDaySlideshowSize() const { return onThisDaySlideshowSize_; }
  Task<void> setOnThisDaySlideshowSize(OnThisDaySlideshowSize size);
  const std::optional<localtime::Moment>& onThisDayLastShownAt() const { return onThisDayLastShownAt_; }
  const std::optional<localtime::Moment>& occasionsOfferLastShownAt() const { return occasionsOfferLastShownAt_; }
  bool onThisDayDueNow() const;
  bool tripsOfferDueNow() const;
  Task<void> markOnThisDayShown();
  Task<void> markTripsOfferShown();
  std::vector<std::string> knownTripIds() const { return knownTripIds_; }
  // Adds the ids; writes only when the set grew; does not notify.
  Task<void> rememberTrips(std::vector<std::string> ids);
  Task<void> forgetTrips();
  const std::optional<HomeLocation>& occasionsHomeOverride() const { return occasionsHomeOverride_; }
  // Notifies first, then writes.
  Task<void> setOccasionsHomeOverride(std::optional<HomeLocation> home);

  // Gallery preferences of a device class. The setters always write the
  // whole class, even when the value did not change.
  GalleryPreferences albumPreferencesForDevice(DeviceClass deviceClass) const;
  GalleryPreferences albumPreferencesForWidth(double width) const {
    return albumPreferencesForDevice(deviceClassForWidth(width));
  }
  Task<void> setAlbumViewMode(DeviceClass deviceClass, CollectionViewMode mode);
  Task<void> setAlbumGridStyle(DeviceClass deviceClass, GridLayoutStyle style);
  // Also makes the media grid's columns automatic.
  Task<void> setAlbumAutoColumnSize(DeviceClass deviceClass, AutomaticColumnSize size);
  Task<void> setAlbumColumns(DeviceClass deviceClass, std::int64_t count);
  // Also makes the album grid's columns automatic.
  Task<void> setAlbumListAutoColumnSize(DeviceClass deviceClass, AutomaticColumnSize size);
  Task<void> setAlbumListColumns(DeviceClass deviceClass, std::int64_t count);
  Task<void> setAlbumSortField(DeviceClass deviceClass, AlbumMediaSortField field);
  Task<void> setAlbumSortDirection(DeviceClass deviceClass, SortDirection direction);
  Task<void> setAlbumThumbnailOverlayMode(DeviceClass deviceClass, AlbumThumbnailOverlayMode mode);
  Task<void> setAlbumThumbnailOverlayShowFileName(DeviceClass deviceClass, bool flag);
  Task<void> setAlbumThumbnailOverlayShowType(DeviceClass deviceClass, bool flag);
  Task<void> setAlbumThumbnailOverlayShowSize(DeviceClass deviceClass, bool flag);
  Task<void> setAlbumThumbnailOverlayShowDate(DeviceClass deviceClass, bool flag);
  Task<void> setMediaViewerCutoutMode(DeviceClass deviceClass, MediaViewerCutoutMode mode);
  Task<void> setMediaViewerRotationMode(DeviceClass deviceClass, MediaViewerRotationMode mode);
  Task<void> setMediaViewerOverlayTimeout(DeviceClass deviceClass, MediaViewerOverlayTimeout timeout);
  Task<void> setMediaViewerOverlayStart(DeviceClass deviceClass, MediaViewerOverlayStart start);
  Task<void> setMediaViewerSlideshowInterval(DeviceClass deviceClass, MediaViewerSlideshowInterval interval);
  Task<void> setMediaViewerSlideshowTransition(DeviceClass deviceClass, MediaViewerSlideshowTransition transition);
  Task<void> setPhotoBookPageTone(DeviceClass deviceClass, PhotoBookPageTone tone);
  Task<void> setPhotoBookLayoutMode(DeviceClass deviceClass, PhotoBookLayoutMode mode);
  Task<void> setPhotoBookPagePadding(DeviceClass deviceClass, PhotoBookPagePadding padding);

  // An album's own sort, overriding its class's sort.
  AlbumMediaSortScope albumSortScopeForAlbum(const std::string& albumId, DeviceClass deviceClass) const;
  // Only the sort field and direction of the result are meant to be read.
  GalleryPreferences albumSortPreferencesForAlbum(const std::string& albumId, DeviceClass deviceClass) const;
  Task<void> setAlbumSortFieldForAlbum(std::string albumId, AlbumMediaSortField field, DeviceClass deviceClass);
  Task<void> setAlbumSortDirectionForAlbum(std::string albumId, SortDirection direction, DeviceClass deviceClass);
  // currentAlbum keeps the album's present order as its own; allAlbums lets
  // it follow its class again.
  Task<void> setAlbumSortScope(std::string albumId, DeviceClass deviceClass, AlbumMediaSortScope scope);

  // The desktop sidebar width, clamped to 200..600, or `defaultWidth`.
  double sidebarWidthForDevice(double defaultWidth) const;
  Task<void> setSidebarWidth(double width);

  // Moves everything kept under an album id to a new id.
  Task<void> replaceAlbumId(std::string oldId, std::string newId);

 private:
  using Entries = std::vector<std::pair<std::string, PreferenceValue>>;

  Task<void> write(std::string key, PreferenceValue value);
  Task<void> writeMany(Entries entries);
  Task<void> removeKey(std::string key);
  // Writes `value`, or removes the key when none.
  Task<void> writeOrRemove(std::string key, std::optional<PreferenceValue> value);
  Task<void> writeHiddenAlbumIds();
  Task<void> writeGalleryPreferences(DeviceClass deviceClass);
  Task<void> updateGallery(DeviceClass deviceClass, GalleryPreferences::Changes changes);
  Task<void> storeSortOverride(std::string albumId, DeviceClass deviceClass, GalleryPreferences preferences);
  Task<void> removeSortOverride(std::string albumId, DeviceClass deviceClass);
  Task<void> setOptionalText(std::optional<std::string>& field, std::string key, std::optional<std::string> value);
  Task<void> setOneWayFlag(bool& flag, std::string key);

  void readGallery(DeviceClass deviceClass);
  void readSortOverrides(DeviceClass deviceClass);
  localtime::Moment now() const;

  SettingsProviderServices services_;
  std::shared_ptr<PreferencesStore> store_;
  LifeGuard life_;

  AppThemeVariant themeVariant_ = AppThemeVariant::system;
  std::optional<std::string> languageCode_;
  MediaViewerBackground mediaViewerBackground_ = MediaViewerBackground::black;
  std::optional<std::string> cameraAlbumId_;
  std::optional<std::string> cameraHistoryImportDecision_;
  std::optional<std::string> cameraHistoryAlbumId_;
  std::optional<std::string> cameraHistoryAlbumTitle_;
  bool pushPermissionPromptSuppressed_ = false;
  bool librarySetupCompleted_ = false;
  std::vector<std::string> hiddenAlbumIds_;
  bool fullFileAccessOffered_ = false;
  std::optional<std::string> defaultAlbumsFolderPath_;
  int thumbnailCacheQualityLevel_ = 2;
  std::optional<localtime::Moment> occasionsOfferLastShownAt_;
  std::vector<std::string> knownTripIds_;
  std::optional<HomeLocation> occasionsHomeOverride_;
  OnThisDayFrequency onThisDayFrequency_ = OnThisDayFrequency::weekly;
  OnThisDaySlideshowSize onThisDaySlideshowSize_ = OnThisDaySlideshowSize::twenty;
  std::optional<localtime::Moment> onThisDayLastShownAt_;
  int syncAggressiveness_ = 3;
  bool syncOnMobileData_ = false;
  bool usesAppWithoutAccount_ = false;
  bool syncPinnedAlbums_ = true;
  bool supportsDefaultAlbumsFolder_ = false;
  std::optional<std::string> platformDefaultAlbumsFolderPath_;

  std::map<DeviceClass, GalleryPreferences> albumPreferences_;
  std::map<DeviceClass, std::map<std::string, GalleryPreferences>> albumSortOverrides_;
  std::optional<double> desktopSidebarWidth_;
};

}  // namespace lumarex
