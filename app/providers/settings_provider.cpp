#include "providers/settings_provider.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "core/async.hpp"
#include "providers/album_id_encoding.hpp"

namespace lumarex {

namespace {

constexpr const char* kTheme = "settings.theme";
constexpr const char* kLanguage = "settings.language";
constexpr const char* kMediaViewerBackground = "settings.media_viewer_background";
constexpr const char* kCameraAlbumId = "settings.camera_album_id";
constexpr const char* kCameraHistoryImportDecision = "settings.camera_history_import_decision";
constexpr const char* kCameraHistoryAlbumId = "settings.camera_history_album_id";
constexpr const char* kCameraHistoryAlbumTitle = "settings.camera_history_album_title";
constexpr const char* kPushPermissionPromptSuppressed = "settings.push_permission_prompt_suppressed";
constexpr const char* kLibrarySetupCompleted = "settings.library_setup_completed";
constexpr const char* kHiddenAlbumIds = "settings.hidden_album_ids";
constexpr const char* kFullFileAccessOffered = "settings.full_file_access_offered";
constexpr const char* kDefaultAlbumsFolderPath = "settings.default_albums_folder_path";
constexpr const char* kThumbnailCacheQualityLevel = "settings.thumbnail_cache_quality_level";
constexpr const char* kOccasionsOfferLastShownAt = "settings.occasions.offer_last_shown_at";
constexpr const char* kTripsOfferKnownIds = "settings.trips_offer_known_ids";
constexpr const char* kOccasionsHomeOverride = "settings.occasions_home_override";
constexpr const char* kOnThisDayFrequency = "settings.on_this_day.frequency";
constexpr const char* kOnThisDaySlideshowSize = "settings.on_this_day.slideshow_size";
constexpr const char* kOnThisDayLastShownAt = "settings.on_this_day.last_shown_at";
constexpr const char* kSyncAggressiveness = "settings.sync_aggressiveness";
constexpr const char* kSyncOnMobileData = "settings.sync_on_mobile_data";
constexpr const char* kUsesAppWithoutAccount = "settings.uses_app_without_account";
constexpr const char* kSyncPinnedAlbums = "settings.sync_pinned_albums";
constexpr const char* kCrashReportingEnabled = "settings.crash_reporting_enabled";
constexpr const char* kDesktopSidebarWidth = "layout.desktop.sidebar_width";

constexpr std::array<std::string_view, 6> kLanguageCodes{"en", "fr", "de", "it", "es", "ro"};

constexpr double kMinSidebarWidth = 200;
constexpr double kMaxSidebarWidth = 600;

bool isLanguageCode(const std::optional<std::string>& code) {
  return code && std::find(kLanguageCodes.begin(), kLanguageCodes.end(), *code) != kLanguageCodes.end();
}

// Unicode white space at both ends goes.
std::string trimmed(std::string_view text) {
  auto isSpace = [](gunichar c) { return g_unichar_isspace(c) || c == 0x85 || c == 0xFEFF; };
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  while (begin < end && isSpace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !isSpace(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmed(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<PreferenceValue> optionalText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return PreferenceValue(*text);
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

const char* kindName(const PreferenceValue& value) {
  switch (value.index()) {
    case 0:
      return "a text";
    case 1:
      return "a whole number";
    case 2:
      return "a real";
    case 3:
      return "a flag";
    default:
      return "a list of texts";
  }
}

template <typename T>
constexpr const char* expectedKind() {
  if constexpr (std::is_same_v<T, std::string>) return "a text";
  if constexpr (std::is_same_v<T, std::int64_t>) return "a whole number";
  if constexpr (std::is_same_v<T, double>) return "a real";
  if constexpr (std::is_same_v<T, bool>) return "a flag";
  return "a list of texts";
}

// The stored value of a key; none when absent. The store converts no kinds:
// a value of another kind fails the read.
template <typename T>
std::optional<T> read(const PreferencesStore& store, const std::string& key) {
  auto value = store.get(key);
  if (!value) return std::nullopt;
  if (auto* typed = std::get_if<T>(&*value)) return *typed;
  throw PreferenceKindError("Preference \"" + key + "\" holds " + kindName(*value) + " where " + expectedKind<T>() +
                            " belongs");
}

std::optional<std::string> readText(const PreferencesStore& store, const std::string& key) {
  return read<std::string>(store, key);
}

// An insertion-ordered set from a stored list.
std::vector<std::string> orderedSet(const std::optional<std::vector<std::string>>& list) {
  std::vector<std::string> out;
  if (!list) return out;
  std::set<std::string> seen;
  for (const auto& item : *list)
    if (seen.insert(item).second) out.push_back(item);
  return out;
}

std::optional<localtime::Moment> readMoment(const PreferencesStore& store, const std::string& key) {
  auto text = readText(store, key);
  if (!text) return std::nullopt;
  return localtime::parse(*text);
}

std::optional<HomeLocation> decodeHomeOverride(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return HomeLocation::fromJson(json);
}

int clampLevel(std::int64_t level, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(level, low, high));
}

std::string classPrefix(DeviceClass deviceClass) {
  return "albums." + std::string(deviceClassName(deviceClass));
}

std::string sortOverridePrefix(DeviceClass deviceClass) {
  return classPrefix(deviceClass) + ".sort_override.";
}

std::string sortOverrideKey(DeviceClass deviceClass, const std::string& albumId, std::string_view suffix) {
  return sortOverridePrefix(deviceClass) + encodeAlbumIdForKey(albumId) + std::string(suffix);
}

std::vector<std::pair<std::string, PreferenceValue>> sortOverrideEntries(DeviceClass deviceClass,
                                                                         const std::string& albumId,
                                                                         const GalleryPreferences& preferences) {
  std::vector<std::pair<std::string, PreferenceValue>> entries;
  entries.emplace_back(sortOverrideKey(deviceClass, albumId, ".field"),
                       std::string(storageName(preferences.albumSortField)));
  entries.emplace_back(sortOverrideKey(deviceClass, albumId, ".direction"),
                       std::string(storageName(preferences.albumSortDirection)));
  return entries;
}

Task<void> removeDetached(std::shared_ptr<PreferencesStore> store, std::string key) {
  co_await store->remove(std::move(key));
}

}  // namespace

SettingsProvider::SettingsProvider(SettingsProviderServices services) : services_(std::move(services)) {
  if (!services_.resolveDefaultAlbumsFolder) {
    services_.resolveDefaultAlbumsFolder = [] { return resolvePlatformDefaultAlbumsFolderConfiguration(); };
  }
  if (!services_.applyThumbnailProfile) services_.applyThumbnailProfile = [](const auto&) {};
  auto inert = [](std::string) -> Task<void> { co_return; };
  if (!services_.rememberFolder) services_.rememberFolder = inert;
  if (!services_.forgetFolder) services_.forgetFolder = inert;
  if (!services_.clock) services_.clock = std::make_shared<SystemClock>();
  for (auto deviceClass : kDeviceClasses) albumPreferences_[deviceClass] = kBuiltInGalleryPreferences;
}

localtime::Moment SettingsProvider::now() const {
  return localtime::fromClock(services_.clock->now());
}

// ---------------------------------------------------------------- loading

Task<void> SettingsProvider::load() {
  if (!services_.openPreferences) throw std::logic_error("The settings have no preferences store to open");
  auto token = life_.token();
  auto store = co_await services_.openPreferences();
  if (!token) co_return;
  if (!store) throw std::runtime_error("The preferences store did not open");
  store_ = store;
  const PreferencesStore& s = *store;

  themeVariant_ = fromStorage<AppThemeVariant>(view(readText(s, kTheme)));
  auto language = readText(s, kLanguage);
  languageCode_ = isLanguageCode(language) ? language : std::nullopt;
  mediaViewerBackground_ = fromStorage<MediaViewerBackground>(view(readText(s, kMediaViewerBackground)));
  cameraAlbumId_ = readText(s, kCameraAlbumId);
  cameraHistoryImportDecision_ = readText(s, kCameraHistoryImportDecision);
  cameraHistoryAlbumId_ = readText(s, kCameraHistoryAlbumId);
  cameraHistoryAlbumTitle_ = readText(s, kCameraHistoryAlbumTitle);
  pushPermissionPromptSuppressed_ = read<bool>(s, kPushPermissionPromptSuppressed).value_or(false);
  librarySetupCompleted_ = read<bool>(s, kLibrarySetupCompleted).value_or(false);
  hiddenAlbumIds_ = orderedSet(read<std::vector<std::string>>(s, kHiddenAlbumIds));
  fullFileAccessOffered_ = read<bool>(s, kFullFileAccessOffered).value_or(false);
  defaultAlbumsFolderPath_ = trimmedOrNone(readText(s, kDefaultAlbumsFolderPath));

  thumbnailCacheQualityLevel_ = clampLevel(read<std::int64_t>(s, kThumbnailCacheQualityLevel).value_or(2), 0, 4);
  services_.applyThumbnailProfile(thumbnailCacheProfileForLevel(thumbnailCacheQualityLevel_));

  occasionsOfferLastShownAt_ = readMoment(s, kOccasionsOfferLastShownAt);
  knownTripIds_ = orderedSet(read<std::vector<std::string>>(s, kTripsOfferKnownIds));
  occasionsHomeOverride_ = decodeHomeOverride(readText(s, kOccasionsHomeOverride));
  onThisDayFrequency_ = onThisDayFrequencyFromName(view(readText(s, kOnThisDayFrequency)));
  onThisDaySlideshowSize_ = onThisDaySlideshowSizeFromCount(read<std::int64_t>(s, kOnThisDaySlideshowSize));
  onThisDayLastShownAt_ = readMoment(s, kOnThisDayLastShownAt);
  syncAggressiveness_ = clampLevel(read<std::int64_t>(s, kSyncAggressiveness).value_or(3), 1, 5);
  syncOnMobileData_ = read<bool>(s, kSyncOnMobileData).value_or(false);
  usesAppWithoutAccount_ = read<bool>(s, kUsesAppWithoutAccount).value_or(false);

  // An obsolete key; its removal is not waited for.
  if (s.contains(kCrashReportingEnabled))
    spawn(removeDetached(store, kCrashReportingEnabled), "Preference removal failed");

  syncPinnedAlbums_ = read<bool>(s, kSyncPinnedAlbums).value_or(true);

  auto folder = co_await services_.resolveDefaultAlbumsFolder();
  if (!token) co_return;
  supportsDefaultAlbumsFolder_ = folder.isSupported;
  platformDefaultAlbumsFolderPath_ = trimmedOrNone(folder.path);

  for (auto deviceClass : kDeviceClasses) {
    readGallery(deviceClass);
    if (deviceClass == DeviceClass::desktop) desktopSidebarWidth_ = read<double>(s, kDesktopSidebarWidth);
    readSortOverrides(deviceClass);
  }

  notifyListeners();
}

void SettingsProvider::readGallery(DeviceClass deviceClass) {
  const PreferencesStore& s = *store_;
  const std::string p = classPrefix(deviceClass);
  auto text = [&](const char* suffix) { return readText(s, p + suffix); };
  auto flag = [&](const char* suffix) { return read<bool>(s, p + suffix).value_or(true); };

  GalleryPreferences g;
  g.viewMode = fromStorage<CollectionViewMode>(view(text(".view_mode")));
  g.gridStyle = fromStorage<GridLayoutStyle>(view(text(".grid_style")));
  g.autoColumnSize = fromStorage<AutomaticColumnSize>(view(text(".auto_column_size")));
  g.albumListAutoColumnSize = fromStorage<AutomaticColumnSize>(view(text(".album_list_auto_column_size")));
  g.albumSortField = fromStorage<AlbumMediaSortField>(view(text(".album_sort_field")));
  g.albumSortDirection = fromStorage<SortDirection>(view(text(".album_sort_direction")));
  g.albumThumbnailOverlayMode = fromStorage<AlbumThumbnailOverlayMode>(view(text(".album_thumbnail_overlay_mode")));
  g.albumThumbnailOverlayShowFileName = flag(".album_thumbnail_overlay_filename");
  g.albumThumbnailOverlayShowType = flag(".album_thumbnail_overlay_type");
  g.albumThumbnailOverlayShowSize = flag(".album_thumbnail_overlay_size");
  g.albumThumbnailOverlayShowDate = flag(".album_thumbnail_overlay_date");
  g.mediaViewerCutoutMode = fromStorage<MediaViewerCutoutMode>(view(text(".media_viewer_cutout_mode")));
  g.mediaViewerRotationMode = fromStorage<MediaViewerRotationMode>(view(text(".media_viewer_rotation_mode")));
  g.mediaViewerOverlayTimeout = fromStorage<MediaViewerOverlayTimeout>(view(text(".media_viewer_overlay_timeout")));
  g.mediaViewerOverlayStart = fromStorage<MediaViewerOverlayStart>(view(text(".media_viewer_overlay_start")));
  g.mediaViewerSlideshowInterval =
      fromStorage<MediaViewerSlideshowInterval>(view(text(".media_viewer_slideshow_interval")));
  g.mediaViewerSlideshowTransition =
      fromStorage<MediaViewerSlideshowTransition>(view(text(".media_viewer_slideshow_transition")));
  g.mediaViewerScreenAwakeMode = fromStorage<MediaViewerScreenAwakeMode>(view(text(".media_viewer_screen_awake_mode")));
  g.photoBookPageTone = fromStorage<PhotoBookPageTone>(view(text(".photo_book_page_tone")));
  g.photoBookLayoutMode = fromStorage<PhotoBookLayoutMode>(view(text(".photo_book_layout_mode")));
  g.photoBookPagePadding = fromStorage<PhotoBookPagePadding>(view(text(".photo_book_page_padding")));
  g.columns = read<std::int64_t>(s, p + ".columns");
  g.albumListColumns = read<std::int64_t>(s, p + ".album_list_columns");
  albumPreferences_[deviceClass] = g;
}

void SettingsProvider::readSortOverrides(DeviceClass deviceClass) {
  const PreferencesStore& s = *store_;
  const std::string prefix = sortOverridePrefix(deviceClass);
  constexpr std::string_view kFieldSuffix = ".field";
  std::set<std::string> encodedIds;
  for (const auto& key : s.keys()) {
    if (key.size() < prefix.size() + kFieldSuffix.size()) continue;
    if (!key.starts_with(prefix) || !key.ends_with(kFieldSuffix)) continue;
    encodedIds.insert(key.substr(prefix.size(), key.size() - prefix.size() - kFieldSuffix.size()));
  }
  std::map<std::string, GalleryPreferences> overrides;
  const GalleryPreferences& base = albumPreferences_[deviceClass];
  for (const auto& encoded : encodedIds) {
    std::string albumId = decodeAlbumIdFromKey(encoded);
    auto field = fromStorage<AlbumMediaSortField>(view(readText(s, prefix + encoded + ".field")));
    auto direction = fromStorage<SortDirection>(view(readText(s, prefix + encoded + ".direction")));
    overrides[albumId] = base.copyWith({.albumSortField = field, .albumSortDirection = direction});
  }
  albumSortOverrides_[deviceClass] = std::move(overrides);
}

// ---------------------------------------------------------------- writing

Task<void> SettingsProvider::write(std::string key, PreferenceValue value) {
  if (!store_) co_return;
  auto store = store_;
  co_await store->set(std::move(key), std::move(value));
}

Task<void> SettingsProvider::writeMany(Entries entries) {
  if (!store_ || entries.empty()) co_return;
  auto store = store_;
  co_await store->setMany(std::move(entries));
}

Task<void> SettingsProvider::removeKey(std::string key) {
  // Always handed to the store, even when the key is not there now: an
  // earlier write of it may still be waiting for its turn, and only the
  // store knows. Removing a key that stays absent writes nothing.
  if (!store_) co_return;
  auto store = store_;
  co_await store->remove(std::move(key));
}

Task<void> SettingsProvider::writeOrRemove(std::string key, std::optional<PreferenceValue> value) {
  if (value) {
    co_await write(std::move(key), std::move(*value));
  } else {
    co_await removeKey(std::move(key));
  }
}

// ---------------------------------------------------------------- appearance and language

Task<void> SettingsProvider::setThemeVariant(AppThemeVariant variant) {
  if (variant == themeVariant_) co_return;
  themeVariant_ = variant;
  auto token = life_.token();
  co_await write(kTheme, std::string(storageName(variant)));
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setLanguageCode(std::optional<std::string> code) {
  if (!isLanguageCode(code)) code.reset();
  if (code == languageCode_) co_return;
  languageCode_ = code;
  auto token = life_.token();
  auto value = optionalText(code);
  co_await writeOrRemove(kLanguage, std::move(value));
  if (token) notifyListeners();
}

std::optional<AppLocale> SettingsProvider::appLocale() const {
  if (!languageCode_) return std::nullopt;
  return AppLocale{*languageCode_, "", ""};
}

Task<void> SettingsProvider::setMediaViewerBackground(MediaViewerBackground background) {
  if (background == mediaViewerBackground_) co_return;
  mediaViewerBackground_ = background;
  auto token = life_.token();
  co_await write(kMediaViewerBackground, std::string(storageName(background)));
  if (token) notifyListeners();
}

// ---------------------------------------------------------------- albums folder and first run

std::optional<std::string> SettingsProvider::effectiveAlbumsFolderPath() const {
  if (defaultAlbumsFolderPath_) return defaultAlbumsFolderPath_;
  return platformDefaultAlbumsFolderPath_;
}

Task<void> SettingsProvider::setDefaultAlbumsFolderPath(std::optional<std::string> path) {
  path = trimmedOrNone(path);
  if (path == defaultAlbumsFolderPath_) co_return;
  auto previous = std::exchange(defaultAlbumsFolderPath_, path);
  auto token = life_.token();
  auto value = optionalText(path);
  co_await writeOrRemove(kDefaultAlbumsFolderPath, std::move(value));
  if (!token) co_return;
  auto remember = services_.rememberFolder;
  auto forget = services_.forgetFolder;
  if (path) co_await remember(*path);
  if (previous) co_await forget(*previous);
  if (token) notifyListeners();
}

Task<void> SettingsProvider::resetDefaultAlbumsFolderPath() {
  return setDefaultAlbumsFolderPath(std::nullopt);
}

Task<void> SettingsProvider::completeLibrarySetup(std::optional<std::string> path) {
  auto token = life_.token();
  co_await setDefaultAlbumsFolderPath(std::move(path));
  if (!token || librarySetupCompleted_) co_return;
  librarySetupCompleted_ = true;
  co_await write(kLibrarySetupCompleted, true);
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setUsesAppWithoutAccount(bool flag) {
  if (flag == usesAppWithoutAccount_) co_return;
  usesAppWithoutAccount_ = flag;
  auto token = life_.token();
  std::optional<PreferenceValue> value;
  if (flag) value = true;
  co_await writeOrRemove(kUsesAppWithoutAccount, std::move(value));
  if (token) notifyListeners();
}

// ---------------------------------------------------------------- hidden albums

bool SettingsProvider::isAlbumHidden(const std::string& albumId) const {
  return std::find(hiddenAlbumIds_.begin(), hiddenAlbumIds_.end(), albumId) != hiddenAlbumIds_.end();
}

Task<void> SettingsProvider::writeHiddenAlbumIds() {
  if (hiddenAlbumIds_.empty()) {
    co_await removeKey(kHiddenAlbumIds);
  } else {
    co_await write(kHiddenAlbumIds, hiddenAlbumIds_);
  }
}

Task<void> SettingsProvider::setAlbumHidden(std::string albumId, bool hidden) {
  auto it = std::find(hiddenAlbumIds_.begin(), hiddenAlbumIds_.end(), albumId);
  bool present = it != hiddenAlbumIds_.end();
  if (hidden == present) co_return;
  if (hidden) {
    hiddenAlbumIds_.push_back(std::move(albumId));
  } else {
    hiddenAlbumIds_.erase(it);
  }
  auto token = life_.token();
  co_await writeHiddenAlbumIds();
  if (token) notifyListeners();
}

Task<void> SettingsProvider::unhideAllAlbums() {
  if (hiddenAlbumIds_.empty()) co_return;
  hiddenAlbumIds_.clear();
  auto token = life_.token();
  co_await removeKey(kHiddenAlbumIds);
  if (token) notifyListeners();
}

// ---------------------------------------------------------------- camera import answers

Task<void> SettingsProvider::setOptionalText(std::optional<std::string>& field, std::string key,
                                             std::optional<std::string> value) {
  if (value == field) co_return;
  field = value;
  auto token = life_.token();
  // An empty text stays in memory as given but is not stored.
  auto stored = (value && !value->empty()) ? optionalText(value) : std::nullopt;
  co_await writeOrRemove(std::move(key), std::move(stored));
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setCameraAlbumId(std::optional<std::string> id) {
  return setOptionalText(cameraAlbumId_, kCameraAlbumId, std::move(id));
}

Task<void> SettingsProvider::setCameraHistoryImportDecision(std::optional<std::string> decision) {
  return setOptionalText(cameraHistoryImportDecision_, kCameraHistoryImportDecision, std::move(decision));
}

Task<void> SettingsProvider::setCameraHistoryAlbumId(std::string id) {
  return setOptionalText(cameraHistoryAlbumId_, kCameraHistoryAlbumId, std::move(id));
}

// ---------------------------------------------------------------- one-way markers

Task<void> SettingsProvider::setOneWayFlag(bool& flag, std::string key) {
  if (flag) co_return;
  flag = true;
  auto token = life_.token();
  co_await write(std::move(key), true);
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setPushPermissionPromptSuppressed() {
  return setOneWayFlag(pushPermissionPromptSuppressed_, kPushPermissionPromptSuppressed);
}

Task<void> SettingsProvider::markFullFileAccessOffered() {
  return setOneWayFlag(fullFileAccessOffered_, kFullFileAccessOffered);
}

// ---------------------------------------------------------------- sync and thumbnails

Task<void> SettingsProvider::setSyncAggressiveness(int level) {
  level = std::clamp(level, 1, 5);
  if (level == syncAggressiveness_) co_return;
  syncAggressiveness_ = level;
  auto token = life_.token();
  co_await write(kSyncAggressiveness, static_cast<std::int64_t>(level));
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setSyncPinnedAlbums(bool flag) {
  if (flag == syncPinnedAlbums_) co_return;
  syncPinnedAlbums_ = flag;
  auto token = life_.token();
  co_await write(kSyncPinnedAlbums, flag);
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setThumbnailCacheQualityLevel(int level) {
  level = std::clamp(level, 0, 4);
  if (level == thumbnailCacheQualityLevel_) co_return;
  thumbnailCacheQualityLevel_ = level;
  services_.applyThumbnailProfile(thumbnailCacheProfileForLevel(level));
  auto token = life_.token();
  co_await write(kThumbnailCacheQualityLevel, static_cast<std::int64_t>(level));
  if (token) notifyListeners();
}

// ---------------------------------------------------------------- on this day and trips

Task<void> SettingsProvider::setOnThisDayFrequency(OnThisDayFrequency frequency) {
  if (frequency == onThisDayFrequency_) co_return;
  onThisDayFrequency_ = frequency;
  auto token = life_.token();
  co_await write(kOnThisDayFrequency, std::string(onThisDayFrequencyName(frequency)));
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setOnThisDaySlideshowSize(OnThisDaySlideshowSize size) {
  if (size == onThisDaySlideshowSize_) co_return;
  onThisDaySlideshowSize_ = size;
  auto token = life_.token();
  co_await write(kOnThisDaySlideshowSize, static_cast<std::int64_t>(onThisDaySlideshowCount(size)));
  if (token) notifyListeners();
}

bool SettingsProvider::onThisDayDueNow() const {
  return onThisDayDue(onThisDayFrequency_, onThisDayLastShownAt_, now());
}

bool SettingsProvider::tripsOfferDueNow() const {
  return onThisDayDue(onThisDayFrequency_, occasionsOfferLastShownAt_, now());
}

Task<void> SettingsProvider::markOnThisDayShown() {
  onThisDayLastShownAt_ = now();
  auto token = life_.token();
  co_await write(kOnThisDayLastShownAt, localtime::formatLocal(*onThisDayLastShownAt_));
  if (token) notifyListeners();
}

Task<void> SettingsProvider::markTripsOfferShown() {
  occasionsOfferLastShownAt_ = now();
  auto token = life_.token();
  co_await write(kOccasionsOfferLastShownAt, localtime::formatLocal(*occasionsOfferLastShownAt_));
  if (token) notifyListeners();
}

Task<void> SettingsProvider::rememberTrips(std::vector<std::string> ids) {
  bool grew = false;
  for (auto& id : ids) {
    if (std::find(knownTripIds_.begin(), knownTripIds_.end(), id) != knownTripIds_.end()) continue;
    knownTripIds_.push_back(std::move(id));
    grew = true;
  }
  if (grew) co_await write(kTripsOfferKnownIds, knownTripIds_);
}

Task<void> SettingsProvider::forgetTrips() {
  knownTripIds_.clear();
  occasionsOfferLastShownAt_.reset();
  occasionsHomeOverride_.reset();
  auto token = life_.token();
  co_await removeKey(kTripsOfferKnownIds);
  if (!token) co_return;
  co_await removeKey(kOccasionsOfferLastShownAt);
  if (!token) co_return;
  co_await removeKey(kOccasionsHomeOverride);
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setOccasionsHomeOverride(std::optional<HomeLocation> home) {
  if (home == occasionsHomeOverride_) co_return;
  occasionsHomeOverride_ = home;
  notifyListeners();
  std::optional<PreferenceValue> value;
  if (home) value = home->toJson().dump();
  co_await writeOrRemove(kOccasionsHomeOverride, std::move(value));
}

// ---------------------------------------------------------------- gallery preferences

GalleryPreferences SettingsProvider::albumPreferencesForDevice(DeviceClass deviceClass) const {
  auto it = albumPreferences_.find(deviceClass);
  return it == albumPreferences_.end() ? kBuiltInGalleryPreferences : it->second;
}

Task<void> SettingsProvider::writeGalleryPreferences(DeviceClass deviceClass) {
  if (!store_) co_return;
  const GalleryPreferences g = albumPreferencesForDevice(deviceClass);
  const std::string p = classPrefix(deviceClass);
  auto name = [](auto value) { return PreferenceValue(std::string(storageName(value))); };
  Entries entries{
      {p + ".view_mode", name(g.viewMode)},
      {p + ".grid_style", name(g.gridStyle)},
      {p + ".auto_column_size", name(g.autoColumnSize)},
      {p + ".album_list_auto_column_size", name(g.albumListAutoColumnSize)},
      {p + ".album_sort_field", name(g.albumSortField)},
      {p + ".album_sort_direction", name(g.albumSortDirection)},
      {p + ".album_thumbnail_overlay_mode", name(g.albumThumbnailOverlayMode)},
      {p + ".album_thumbnail_overlay_filename", g.albumThumbnailOverlayShowFileName},
      {p + ".album_thumbnail_overlay_type", g.albumThumbnailOverlayShowType},
      {p + ".album_thumbnail_overlay_size", g.albumThumbnailOverlayShowSize},
      {p + ".album_thumbnail_overlay_date", g.albumThumbnailOverlayShowDate},
      {p + ".media_viewer_cutout_mode", name(g.mediaViewerCutoutMode)},
      {p + ".media_viewer_rotation_mode", name(g.mediaViewerRotationMode)},
      {p + ".media_viewer_overlay_timeout", name(g.mediaViewerOverlayTimeout)},
      {p + ".media_viewer_overlay_start", name(g.mediaViewerOverlayStart)},
      {p + ".media_viewer_slideshow_interval", name(g.mediaViewerSlideshowInterval)},
      {p + ".media_viewer_slideshow_transition", name(g.mediaViewerSlideshowTransition)},
      {p + ".media_viewer_screen_awake_mode", name(g.mediaViewerScreenAwakeMode)},
      {p + ".photo_book_page_tone", name(g.photoBookPageTone)},
      {p + ".photo_book_layout_mode", name(g.photoBookLayoutMode)},
      {p + ".photo_book_page_padding", name(g.photoBookPagePadding)},
  };
  std::vector<std::string> removals;
  if (g.columns) {
    entries.emplace_back(p + ".columns", *g.columns);
  } else {
    removals.push_back(p + ".columns");
  }
  if (g.albumListColumns) {
    entries.emplace_back(p + ".album_list_columns", *g.albumListColumns);
  } else {
    removals.push_back(p + ".album_list_columns");
  }
  // The whole class is one write of the store; an absent column count is a
  // removal, which only costs a write when the key is there.
  auto token = life_.token();
  co_await writeMany(std::move(entries));
  for (auto& key : removals) {
    if (!token) co_return;
    // Every earlier write has landed by now (the store takes them in order),
    // and a later one carries its own removal; an absent key needs no call.
    if (!store_->contains(key)) continue;
    co_await removeKey(std::move(key));
  }
}

Task<void> SettingsProvider::updateGallery(DeviceClass deviceClass, GalleryPreferences::Changes changes) {
  albumPreferences_[deviceClass] = albumPreferencesForDevice(deviceClass).copyWith(changes);
  auto token = life_.token();
  co_await writeGalleryPreferences(deviceClass);
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setAlbumViewMode(DeviceClass c, CollectionViewMode mode) {
  return updateGallery(c, {.viewMode = mode});
}
Task<void> SettingsProvider::setAlbumGridStyle(DeviceClass c, GridLayoutStyle style) {
  return updateGallery(c, {.gridStyle = style});
}
Task<void> SettingsProvider::setAlbumAutoColumnSize(DeviceClass c, AutomaticColumnSize size) {
  return updateGallery(c, {.autoColumnSize = size, .clearColumns = true});
}
Task<void> SettingsProvider::setAlbumColumns(DeviceClass c, std::int64_t count) {
  return updateGallery(c, {.columns = count});
}
Task<void> SettingsProvider::setAlbumListAutoColumnSize(DeviceClass c, AutomaticColumnSize size) {
  return updateGallery(c, {.albumListAutoColumnSize = size, .clearAlbumListColumns = true});
}
Task<void> SettingsProvider::setAlbumListColumns(DeviceClass c, std::int64_t count) {
  return updateGallery(c, {.albumListColumns = count});
}
Task<void> SettingsProvider::setAlbumSortField(DeviceClass c, AlbumMediaSortField field) {
  return updateGallery(c, {.albumSortField = field});
}
Task<void> SettingsProvider::setAlbumSortDirection(DeviceClass c, SortDirection direction) {
  return updateGallery(c, {.albumSortDirection = direction});
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayMode(DeviceClass c, AlbumThumbnailOverlayMode mode) {
  return updateGallery(c, {.albumThumbnailOverlayMode = mode});
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayShowFileName(DeviceClass c, bool flag) {
  return updateGallery(c, {.albumThumbnailOverlayShowFileName = flag});
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayShowType(DeviceClass c, bool flag) {
  return updateGallery(c, {.albumThumbnailOverlayShowType = flag});
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayShowSize(DeviceClass c, bool flag) {
  return updateGallery(c, {.albumThumbnailOverlayShowSize = flag});
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayShowDate(DeviceClass c, bool flag) {
  return updateGallery(c, {.albumThumbnailOverlayShowDate = flag});
}
Task<void> SettingsProvider::setMediaViewerCutoutMode(DeviceClass c, MediaViewerCutoutMode mode) {
  return updateGallery(c, {.mediaViewerCutoutMode = mode});
}
Task<void> SettingsProvider::setMediaViewerRotationMode(DeviceClass c, MediaViewerRotationMode mode) {
  return updateGallery(c, {.mediaViewerRotationMode = mode});
}
Task<void> SettingsProvider::setMediaViewerOverlayTimeout(DeviceClass c, MediaViewerOverlayTimeout timeout) {
  return updateGallery(c, {.mediaViewerOverlayTimeout = timeout});
}
Task<void> SettingsProvider::setMediaViewerOverlayStart(DeviceClass c, MediaViewerOverlayStart start) {
  return updateGallery(c, {.mediaViewerOverlayStart = start});
}
Task<void> SettingsProvider::setMediaViewerSlideshowInterval(DeviceClass c, MediaViewerSlideshowInterval interval) {
  return updateGallery(c, {.mediaViewerSlideshowInterval = interval});
}
Task<void> SettingsProvider::setMediaViewerSlideshowTransition(DeviceClass c,
                                                               MediaViewerSlideshowTransition transition) {
  return updateGallery(c, {.mediaViewerSlideshowTransition = transition});
}
Task<void> SettingsProvider::setPhotoBookPageTone(DeviceClass c, PhotoBookPageTone tone) {
  return updateGallery(c, {.photoBookPageTone = tone});
}
Task<void> SettingsProvider::setPhotoBookLayoutMode(DeviceClass c, PhotoBookLayoutMode mode) {
  return updateGallery(c, {.photoBookLayoutMode = mode});
}
Task<void> SettingsProvider::setPhotoBookPagePadding(DeviceClass c, PhotoBookPagePadding padding) {
  return updateGallery(c, {.photoBookPagePadding = padding});
}

// ---------------------------------------------------------------- an album's own sort

AlbumMediaSortScope SettingsProvider::albumSortScopeForAlbum(const std::string& albumId,
                                                             DeviceClass deviceClass) const {
  auto cls = albumSortOverrides_.find(deviceClass);
  bool has = cls != albumSortOverrides_.end() && cls->second.contains(albumId);
  return has ? AlbumMediaSortScope::currentAlbum : AlbumMediaSortScope::allAlbums;
}

GalleryPreferences SettingsProvider::albumSortPreferencesForAlbum(const std::string& albumId,
                                                                  DeviceClass deviceClass) const {
  if (auto cls = albumSortOverrides_.find(deviceClass); cls != albumSortOverrides_.end()) {
    if (auto it = cls->second.find(albumId); it != cls->second.end()) return it->second;
  }
  return albumPreferencesForDevice(deviceClass);
}

Task<void> SettingsProvider::storeSortOverride(std::string albumId, DeviceClass deviceClass,
                                               GalleryPreferences preferences) {
  albumSortOverrides_[deviceClass][albumId] = preferences;
  auto token = life_.token();
  // Field and direction of one album go in one write.
  co_await writeMany(sortOverrideEntries(deviceClass, albumId, preferences));
  if (token) notifyListeners();
}

Task<void> SettingsProvider::removeSortOverride(std::string albumId, DeviceClass deviceClass) {
  albumSortOverrides_[deviceClass].erase(albumId);
  auto token = life_.token();
  co_await removeKey(sortOverrideKey(deviceClass, albumId, ".field"));
  if (!token) co_return;
  co_await removeKey(sortOverrideKey(deviceClass, albumId, ".direction"));
  if (token) notifyListeners();
}

Task<void> SettingsProvider::setAlbumSortFieldForAlbum(std::string albumId, AlbumMediaSortField field,
                                                       DeviceClass deviceClass) {
  auto preferences = albumSortPreferencesForAlbum(albumId, deviceClass).copyWith({.albumSortField = field});
  return storeSortOverride(std::move(albumId), deviceClass, preferences);
}

Task<void> SettingsProvider::setAlbumSortDirectionForAlbum(std::string albumId, SortDirection direction,
                                                           DeviceClass deviceClass) {
  auto preferences = albumSortPreferencesForAlbum(albumId, deviceClass).copyWith({.albumSortDirection = direction});
  return storeSortOverride(std::move(albumId), deviceClass, preferences);
}

Task<void> SettingsProvider::setAlbumSortScope(std::string albumId, DeviceClass deviceClass,
                                               AlbumMediaSortScope scope) {
  if (scope == AlbumMediaSortScope::allAlbums) return removeSortOverride(std::move(albumId), deviceClass);
  auto preferences = albumSortPreferencesForAlbum(albumId, deviceClass);
  return storeSortOverride(std::move(albumId), deviceClass, preferences);
}

// ---------------------------------------------------------------- sidebar

double SettingsProvider::sidebarWidthForDevice(double defaultWidth) const {
  if (!desktopSidebarWidth_) return defaultWidth;
  return std::clamp(*desktopSidebarWidth_, kMinSidebarWidth, kMaxSidebarWidth);
}

Task<void> SettingsProvider::setSidebarWidth(double width) {
  // A width that is not a number has no place to go, and no stored form.
  if (std::isnan(width)) co_return;
  width = std::clamp(width, kMinSidebarWidth, kMaxSidebarWidth);
  if (desktopSidebarWidth_ == width) co_return;
  desktopSidebarWidth_ = width;
  auto token = life_.token();
  co_await write(kDesktopSidebarWidth, width);
  if (token) notifyListeners();
}

// ---------------------------------------------------------------- album ids

Task<void> SettingsProvider::replaceAlbumId(std::string oldId, std::string newId) {
  if (oldId == newId) co_return;
  auto token = life_.token();
  bool changed = false;

  if (auto it = std::find(hiddenAlbumIds_.begin(), hiddenAlbumIds_.end(), oldId); it != hiddenAlbumIds_.end()) {
    hiddenAlbumIds_.erase(it);
    if (!isAlbumHidden(newId)) hiddenAlbumIds_.push_back(newId);
    co_await writeHiddenAlbumIds();
    if (!token) co_return;
    changed = true;
  }

  for (auto deviceClass : kDeviceClasses) {
    auto& overrides = albumSortOverrides_[deviceClass];
    auto it = overrides.find(oldId);
    if (it == overrides.end()) continue;
    GalleryPreferences moved = it->second;
    overrides.erase(it);
    overrides[newId] = moved;
    co_await writeMany(sortOverrideEntries(deviceClass, newId, moved));
    if (!token) co_return;
    co_await removeKey(sortOverrideKey(deviceClass, oldId, ".field"));
    if (!token) co_return;
    co_await removeKey(sortOverrideKey(deviceClass, oldId, ".direction"));
    if (!token) co_return;
    changed = true;
  }

  if (cameraAlbumId_ == oldId) {
    cameraAlbumId_ = newId;
    co_await write(kCameraAlbumId, newId);
    if (!token) co_return;
    changed = true;
  }
  if (changed) notifyListeners();
}

}  // namespace lumarex
