#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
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
// Every load, change and move starts when it is called and runs in the
// provider's own scope: a screen that waits for one may close without
// cutting the write short, and the work ends only when the provider goes.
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
  Task<void> setThemeVariant(AppThemeVariant variant) { return write(appearance_.setThemeVariant(variant)); }
  // The variant to build a theme from under a platform brightness.
  AppThemeVariant themeVariantFor(Brightness brightness) const {
    return resolveThemeVariant(themeVariant(), brightness);
  }
  const std::optional<std::string>& languageCode() const { return appearance_.values().languageCode; }
  // A code outside en, fr, de, it, es, ro counts as none (follow the system).
  Task<void> setLanguageCode(std::optional<std::string> code) {
    return write(appearance_.setLanguageCode(std::move(code)));
  }
  std::optional<AppLocale> appLocale() const;
  MediaViewerBackground mediaViewerBackground() const { return appearance_.values().mediaViewerBackground; }
  Task<void> setMediaViewerBackground(MediaViewerBackground background) {
    return write(appearance_.setMediaViewerBackground(background));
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
    return write(library_.setDefaultAlbumsFolderPath(std::move(path)));
  }
  Task<void> resetDefaultAlbumsFolderPath() { return write(library_.setDefaultAlbumsFolderPath(std::nullopt)); }
  Task<void> completeLibrarySetup(std::optional<std::string> path) {
    return write(library_.completeLibrarySetup(std::move(path)));
  }
  bool usesAppWithoutAccount() const { return sync_.values().usesAppWithoutAccount; }
  Task<void> setUsesAppWithoutAccount(bool flag) { return write(sync_.setUsesAppWithoutAccount(flag)); }

  // Hidden albums, in the order they were hidden.
  std::vector<std::string> hiddenAlbumIds() const { return library_.values().hiddenAlbumIds; }
  std::size_t hiddenAlbumCount() const { return library_.values().hiddenAlbumIds.size(); }
  bool isAlbumHidden(const std::string& albumId) const { return library_.isAlbumHidden(albumId); }
  Task<void> setAlbumHidden(std::string albumId, bool hidden) {
    return write(library_.setAlbumHidden(std::move(albumId), hidden));
  }
  Task<void> unhideAllAlbums() { return write(library_.unhideAllAlbums()); }

  // Camera import answers.
  const std::optional<std::string>& cameraAlbumId() const { return library_.values().cameraAlbumId; }
  Task<void> setCameraAlbumId(std::optional<std::string> id) { return write(library_.setCameraAlbumId(std::move(id))); }
  const std::optional<std::string>& cameraHistoryImportDecision() const {
    return library_.values().cameraHistoryImportDecision;
  }
  Task<void> setCameraHistoryImportDecision(std::optional<std::string> decision) {
    return write(library_.setCameraHistoryImportDecision(std::move(decision)));
  }
  const std::optional<std::string>& cameraHistoryAlbumId() const { return library_.values().cameraHistoryAlbumId; }
  Task<void> setCameraHistoryAlbumId(std::string id) { return write(library_.setCameraHistoryAlbumId(std::move(id))); }
  const std::optional<std::int64_t>& cameraHistoryImportCutoff() const {
    return library_.values().cameraHistoryImportCutoff;
  }
  const std::optional<std::string>& cameraHistoryAlbumTitle() const {
    return library_.values().cameraHistoryAlbumTitle;
  }

  // One-way markers.
  bool pushPermissionPromptSuppressed() const { return library_.values().pushPermissionPromptSuppressed; }
  Task<void> setPushPermissionPromptSuppressed() { return write(library_.setPushPermissionPromptSuppressed()); }
  bool fullFileAccessOffered() const { return library_.values().fullFileAccessOffered; }
  Task<void> markFullFileAccessOffered() { return write(library_.markFullFileAccessOffered()); }

  // Sync and thumbnails.
  int syncAggressiveness() const { return sync_.values().syncAggressiveness; }
  Task<void> setSyncAggressiveness(int level) { return write(sync_.setSyncAggressiveness(level)); }
  const SyncTuning& syncTuning() const { return SyncTuning::forLevel(syncAggressiveness()); }
  bool syncOnMobileData() const { return sync_.values().syncOnMobileData; }
  bool syncPinnedAlbums() const { return sync_.values().syncPinnedAlbums; }
  Task<void> setSyncPinnedAlbums(bool flag) { return write(sync_.setSyncPinnedAlbums(flag)); }
  int thumbnailCacheQualityLevel() const { return library_.values().thumbnailCacheQualityLevel; }
  Task<void> setThumbnailCacheQualityLevel(int level) { return write(library_.setThumbnailCacheQualityLevel(level)); }
  LocalImageThumbnailCacheProfile thumbnailCacheProfile() const {
    return thumbnailCacheProfileForLevel(thumbnailCacheQualityLevel());
  }

  // On this day and trips.
  OnThisDayFrequency onThisDayFrequency() const { return intelligence_.values().onThisDayFrequency; }
  Task<void> setOnThisDayFrequency(OnThisDayFrequency frequency) {
    return write(intelligence_.setOnThisDayFrequency(frequency));
  }
  OnThisDaySlideshowSize onThisDaySlideshowSize() const { return intelligence_.values().onThisDaySlideshowSize; }
  Task<void> setOnThisDaySlideshowSize(OnThisDaySlideshowSize size) {
    return write(intelligence_.setOnThisDaySlideshowSize(size));
  }
  const std::optional<localtime::Moment>& onThisDayLastShownAt() const {
    return intelligence_.values().onThisDayLastShownAt;
  }
  const std::optional<localtime::Moment>& occasionsOfferLastShownAt() const {
    return intelligence_.values().occasionsOfferLastShownAt;
  }
  bool onThisDayDueNow() const { return intelligence_.onThisDayDueNow(); }
  bool tripsOfferDueNow() const { return intelligence_.tripsOfferDueNow(); }
  Task<void> markOnThisDayShown() { return write(intelligence_.markOnThisDayShown()); }
  Task<void> markTripsOfferShown() { return write(intelligence_.markTripsOfferShown()); }
  std::vector<std::string> knownTripIds() const { return intelligence_.values().knownTripIds; }
  // Adds the ids; writes only when the set grew; does not notify.
  Task<void> rememberTrips(std::vector<std::string> ids) { return write(intelligence_.rememberTrips(std::move(ids))); }
  Task<void> forgetTrips() { return write(intelligence_.forgetTrips()); }
  // Trips just offered: marks the offer shown, then remembers the ids, both
  // to their end even when the waiter goes (else the same trips come back as
  // new).
  Task<void> markTripsOffered(std::vector<std::string> ids);
  // Written by hand only (no row on screen); read when a map is made.
  const std::optional<std::string>& mapTileTemplate() const { return intelligence_.values().mapTileTemplate; }
  const std::optional<std::string>& mapTileCredit() const { return intelligence_.values().mapTileCredit; }
  const std::optional<HomeLocation>& occasionsHomeOverride() const {
    return intelligence_.values().occasionsHomeOverride;
  }
  // Notifies first, then writes.
  Task<void> setOccasionsHomeOverride(std::optional<HomeLocation> home) {
    return write(intelligence_.setOccasionsHomeOverride(std::move(home)));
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
    return write(gallery_.setSortFieldForAlbum(std::move(albumId), field, deviceClass));
  }
  Task<void> setAlbumSortDirectionForAlbum(std::string albumId, SortDirection direction, DeviceClass deviceClass) {
    return write(gallery_.setSortDirectionForAlbum(std::move(albumId), direction, deviceClass));
  }
  // currentAlbum keeps the album's present order as its own; allAlbums lets
  // it follow its class again.
  Task<void> setAlbumSortScope(std::string albumId, DeviceClass deviceClass, AlbumMediaSortScope scope) {
    return write(gallery_.setSortScope(std::move(albumId), deviceClass, scope));
  }

  // The desktop sidebar width, clamped to 200..600, or `defaultWidth`.
  double sidebarWidthForDevice(double defaultWidth) const { return gallery_.sidebarWidthForDevice(defaultWidth); }
  Task<void> setSidebarWidth(double width) { return write(gallery_.setSidebarWidth(width)); }

  // Moves everything kept under an album id to a new id.
  Task<void> replaceAlbumId(std::string oldId, std::string newId);

 private:
  Task<void> write(Task<void> change) { return tasks_.run(std::move(change), "A settings write failed"); }
  Task<void> loadNow();
  Task<void> replaceAlbumIdNow(std::string oldId, std::string newId);
  Task<void> markTripsOfferedNow(std::vector<std::string> ids);

  SettingsProviderServices services_;
  settings::SettingsLink link_;
  settings::AppearanceSection appearance_;
  settings::LibrarySection library_;
  settings::SyncSection sync_;
  settings::IntelligenceSection intelligence_;
  settings::GallerySection gallery_;
  TaskScope tasks_;
};

}  // namespace lumarex
