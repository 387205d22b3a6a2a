#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/generation.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "l10n/app_locale.hpp"
#include "media/thumbnails/thumbnail_cache_profile.hpp"
#include "models/display_enumerations.hpp"
#include "models/gallery_preferences.hpp"
#include "models/intelligence/home_location.hpp"
#include "models/intelligence/on_this_day_settings.hpp"
#include "models/sync/sync_tuning.hpp"
#include "providers/settings/appearance_section.hpp"
#include "providers/settings/gallery_section.hpp"
#include "providers/settings/intelligence_section.hpp"
#include "providers/settings/library_section.hpp"
#include "providers/settings/preference_kind_error.hpp"
#include "providers/settings/settings_link.hpp"
#include "providers/settings/sync_section.hpp"
#include "providers/settings_provider_services.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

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
// The values live in sections (appearance, library, sync, intelligence,
// gallery), each driven by a table of its stored keys; they share this one
// change notification.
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
  bool isLoaded() const { return link_.isOpen(); }

  // Appearance and language.
  AppThemeVariant themeVariant() const { return appearance_.values().themeVariant; }
  Task<void> setThemeVariant(AppThemeVariant variant) { return appearance_.setThemeVariant(variant); }
  // The variant to build a theme from under a platform brightness.
  AppThemeVariant themeVariantFor(Brightness brightness) const {
    return resolveThemeVariant(themeVariant(), brightness);
  }
  const std::optional<std::string>& languageCode() const { return appearance_.values().languageCode; }
  // A code outside en, fr, de, it, es, ro counts as none (follow the system).
  Task<void> setLanguageCode(std::optional<std::string> code) { return appearance_.setLanguageCode(std::move(code)); }
  std::optional<AppLocale> appLocale() const;
  MediaViewerBackground mediaViewerBackground() const { return appearance_.values().mediaViewerBackground; }
  Task<void> setMediaViewerBackground(MediaViewerBackground background) {
    return appearance_.setMediaViewerBackground(background);
  }

  // Albums folder and first run.
  const std::optional<std::string>& defaultAlbumsFolderPath() const {
    return library_.values().defaultAlbumsFolderPath;
  }
  bool supportsDefaultAlbumsFolder() const { return library_.values().supportsDefaultAlbumsFolder; }
  const std::optional<std::string>& platformDefaultAlbumsFolderPath() const {
    return library_.values().platformDefaultAlbumsFolderPath;
  }
  std::optional<std::string> effectiveAlbumsFolderPath() const;
  bool librarySetupCompleted() const { return library_.values().librarySetupCompleted; }
  bool needsLibrarySetup() const { return supportsDefaultAlbumsFolder() && !librarySetupCompleted(); }
  Task<void> setDefaultAlbumsFolderPath(std::optional<std::string> path) {
    return library_.setDefaultAlbumsFolderPath(std::move(path));
  }
  Task<void> resetDefaultAlbumsFolderPath() { return library_.setDefaultAlbumsFolderPath(std::nullopt); }
  Task<void> completeLibrarySetup(std::optional<std::string> path) {
    return library_.completeLibrarySetup(std::move(path));
  }
  bool usesAppWithoutAccount() const { return sync_.values().usesAppWithoutAccount; }
  Task<void> setUsesAppWithoutAccount(bool flag) { return sync_.setUsesAppWithoutAccount(flag); }

  // Hidden albums, in the order they were hidden.
  std::vector<std::string> hiddenAlbumIds() const { return library_.values().hiddenAlbumIds; }
  std::size_t hiddenAlbumCount() const { return library_.values().hiddenAlbumIds.size(); }
  bool isAlbumHidden(const std::string& albumId) const { return library_.isAlbumHidden(albumId); }
  Task<void> setAlbumHidden(std::string albumId, bool hidden) {
    return library_.setAlbumHidden(std::move(albumId), hidden);
  }
  Task<void> unhideAllAlbums() { return library_.unhideAllAlbums(); }

  // Camera import answers.
  const std::optional<std::string>& cameraAlbumId() const { return library_.values().cameraAlbumId; }
  Task<void> setCameraAlbumId(std::optional<std::string> id) { return library_.setCameraAlbumId(std::move(id)); }
  const std::optional<std::string>& cameraHistoryImportDecision() const {
    return library_.values().cameraHistoryImportDecision;
  }
  Task<void> setCameraHistoryImportDecision(std::optional<std::string> decision) {
    return library_.setCameraHistoryImportDecision(std::move(decision));
  }
  const std::optional<std::string>& cameraHistoryAlbumId() const { return library_.values().cameraHistoryAlbumId; }
  Task<void> setCameraHistoryAlbumId(std::string id) { return library_.setCameraHistoryAlbumId(std::move(id)); }
  const std::optional<std::int64_t>& cameraHistoryImportCutoff() const {
    return library_.values().cameraHistoryImportCutoff;
  }
  const std::optional<std::string>& cameraHistoryAlbumTitle() const {
    return library_.values().cameraHistoryAlbumTitle;
  }

  // One-way markers.
  bool pushPermissionPromptSuppressed() const { return library_.values().pushPermissionPromptSuppressed; }
  Task<void> setPushPermissionPromptSuppressed() { return library_.setPushPermissionPromptSuppressed(); }
  bool fullFileAccessOffered() const { return library_.values().fullFileAccessOffered; }
  Task<void> markFullFileAccessOffered() { return library_.markFullFileAccessOffered(); }

  // Sync and thumbnails.
  int syncAggressiveness() const { return sync_.values().syncAggressiveness; }
  Task<void> setSyncAggressiveness(int level) { return sync_.setSyncAggressiveness(level); }
  const SyncTuning& syncTuning() const { return SyncTuning::forLevel(syncAggressiveness()); }
  bool syncOnMobileData() const { return sync_.values().syncOnMobileData; }
  bool syncPinnedAlbums() const { return sync_.values().syncPinnedAlbums; }
  Task<void> setSyncPinnedAlbums(bool flag) { return sync_.setSyncPinnedAlbums(flag); }
  int thumbnailCacheQualityLevel() const { return library_.values().thumbnailCacheQualityLevel; }
  Task<void> setThumbnailCacheQualityLevel(int level) { return library_.setThumbnailCacheQualityLevel(level); }
  LocalImageThumbnailCacheProfile thumbnailCacheProfile() const {
    return thumbnailCacheProfileForLevel(thumbnailCacheQualityLevel());
  }

  // On this day and trips.
  OnThisDayFrequency onThisDayFrequency() const { return intelligence_.values().onThisDayFrequency; }
  Task<void> setOnThisDayFrequency(OnThisDayFrequency frequency) {
    return intelligence_.setOnThisDayFrequency(frequency);
  }
  OnThisDaySlideshowSize onThisDaySlideshowSize() const { return intelligence_.values().onThisDaySlideshowSize; }
  Task<void> setOnThisDaySlideshowSize(OnThisDaySlideshowSize size) {
    return intelligence_.setOnThisDaySlideshowSize(size);
  }
  const std::optional<localtime::Moment>& onThisDayLastShownAt() const {
    return intelligence_.values().onThisDayLastShownAt;
  }
  const std::optional<localtime::Moment>& occasionsOfferLastShownAt() const {
    return intelligence_.values().occasionsOfferLastShownAt;
  }
  bool onThisDayDueNow() const { return intelligence_.onThisDayDueNow(); }
  bool tripsOfferDueNow() const { return intelligence_.tripsOfferDueNow(); }
  Task<void> markOnThisDayShown() { return intelligence_.markOnThisDayShown(); }
  Task<void> markTripsOfferShown() { return intelligence_.markTripsOfferShown(); }
  std::vector<std::string> knownTripIds() const { return intelligence_.values().knownTripIds; }
  // Adds the ids; writes only when the set grew; does not notify.
  Task<void> rememberTrips(std::vector<std::string> ids) { return intelligence_.rememberTrips(std::move(ids)); }
  Task<void> forgetTrips() { return intelligence_.forgetTrips(); }
  const std::optional<HomeLocation>& occasionsHomeOverride() const {
    return intelligence_.values().occasionsHomeOverride;
  }
  // Notifies first, then writes.
  Task<void> setOccasionsHomeOverride(std::optional<HomeLocation> home) {
    return intelligence_.setOccasionsHomeOverride(std::move(home));
  }

  // Gallery preferences of a device class. The setters always write the
  // whole class, even when the value did not change.
  GalleryPreferences albumPreferencesForDevice(DeviceClass deviceClass) const {
    return gallery_.forDevice(deviceClass);
  }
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
  AlbumMediaSortScope albumSortScopeForAlbum(const std::string& albumId, DeviceClass deviceClass) const {
    return gallery_.sortScopeForAlbum(albumId, deviceClass);
  }
  // Only the sort field and direction of the result are meant to be read.
  GalleryPreferences albumSortPreferencesForAlbum(const std::string& albumId, DeviceClass deviceClass) const {
    return gallery_.sortPreferencesForAlbum(albumId, deviceClass);
  }
  Task<void> setAlbumSortFieldForAlbum(std::string albumId, AlbumMediaSortField field, DeviceClass deviceClass) {
    return gallery_.setSortFieldForAlbum(std::move(albumId), field, deviceClass);
  }
  Task<void> setAlbumSortDirectionForAlbum(std::string albumId, SortDirection direction, DeviceClass deviceClass) {
    return gallery_.setSortDirectionForAlbum(std::move(albumId), direction, deviceClass);
  }
  // currentAlbum keeps the album's present order as its own; allAlbums lets
  // it follow its class again.
  Task<void> setAlbumSortScope(std::string albumId, DeviceClass deviceClass, AlbumMediaSortScope scope) {
    return gallery_.setSortScope(std::move(albumId), deviceClass, scope);
  }

  // The desktop sidebar width, clamped to 200..600, or `defaultWidth`.
  double sidebarWidthForDevice(double defaultWidth) const { return gallery_.sidebarWidthForDevice(defaultWidth); }
  Task<void> setSidebarWidth(double width) { return gallery_.setSidebarWidth(width); }

  // Moves everything kept under an album id to a new id.
  Task<void> replaceAlbumId(std::string oldId, std::string newId);

 private:
  SettingsProviderServices services_;
  settings::SettingsLink link_;
  settings::AppearanceSection appearance_;
  settings::LibrarySection library_;
  settings::SyncSection sync_;
  settings::IntelligenceSection intelligence_;
  settings::GallerySection gallery_;
  LifeGuard life_;
};

}  // namespace lumarex
