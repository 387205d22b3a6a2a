/*
 * Joins the settings sections to one preferences store, one change notification and one task
 * scope. A load opens the store, connects the link the sections write through, fills the sections
 * in turn and then notifies. A gallery setter wraps the one field it changes in a partial update,
 * and the gallery section merges and writes it as a task of the scope. Moving an album id crosses
 * the library and gallery sections, so it is coordinated here and not inside either of them.
 */
#include "providers/settings_provider.hpp"

#include <stdexcept>
#include <utility>

namespace lumarex {

namespace {

// Fills in the services the caller left unset. `openPreferences` gets no default here, which is
// why `loadNow` tests it before calling.
SettingsProviderServices withPlatformDefaults(SettingsProviderServices services) {
  if (!services.resolveDefaultAlbumsFolder) {
    services.resolveDefaultAlbumsFolder = [] { return resolvePlatformDefaultAlbumsFolderConfiguration(); };
  }
  // Calling an empty std::function throws std::bad_function_call, so a callback that does nothing
  // stands in and callers need no test.
  if (!services.applyThumbnailProfile) services.applyThumbnailProfile = [](const auto&) {};
  // The lambda captures nothing, so its coroutine does not depend on the lambda object staying
  // alive.
  auto inert = [](std::string) -> Task<void> { co_return; };
  if (!services.rememberFolder) services.rememberFolder = inert;
  if (!services.forgetFolder) services.forgetFolder = inert;
  if (!services.clock) services.clock = std::make_shared<SystemClock>();
  return services;
}

}  // namespace

// Members are initialised in the header's order, whatever the order here: `services_` and `link_`
// must stay declared before the sections that receive them. `tasks_` is declared last and so
// destroyed first, while the sections its coroutines use still exist. The link's callback captures
// `this`, so it is valid only as long as the provider.
SettingsProvider::SettingsProvider(SettingsProviderServices services)
    : services_(withPlatformDefaults(std::move(services))),
      link_([this] { notifyListeners(); }),
      appearance_(link_),
      library_(link_, services_),
      sync_(link_),
      intelligence_(link_, services_.clock),
      gallery_(link_) {}

Task<void> SettingsProvider::load() {
  return tasks_.run(loadNow(), "Loading the settings failed");
}

// The sections are read in this order, each key assigned as it is read, so a
// failed load leaves exactly the keys before the failing one read.
Task<void> SettingsProvider::loadNow() {
  if (!services_.openPreferences) throw std::logic_error("The settings have no preferences store to open");
  auto store = co_await services_.openPreferences();
  if (!store) throw std::runtime_error("The preferences store did not open");
  // From here `isLoaded()` answers true and setters reach the store, although no section has been
  // read yet.
  link_.open(store);

  appearance_.load(store);
  library_.load(store);
  intelligence_.load(store);
  sync_.load(store);
  // Unlike the section reads around it, this one is waited for; until it finishes, `gallery_` has
  // not been read from the store.
  co_await library_.loadPlatformFolder();
  gallery_.load(store);

  // Listeners hear once, after the last section; an error thrown above skips this.
  notifyListeners();
}

// Only the language code is filled in. None means no language was chosen, and the app follows the
// system.
std::optional<AppLocale> SettingsProvider::appLocale() const {
  const auto& code = languageCode();
  if (!code) return std::nullopt;
  return AppLocale{*code, "", ""};
}

// The user's own folder wins over the platform's. The result is still none when neither is known.
std::optional<std::string> SettingsProvider::effectiveAlbumsFolderPath() const {
  if (defaultAlbumsFolderPath()) return defaultAlbumsFolderPath();
  return platformDefaultAlbumsFolderPath();
}

// ---------------------------------------------------------------- gallery preferences

Task<void> SettingsProvider::setAlbumViewMode(DeviceClass c, CollectionViewMode mode) {
  // The update names only the field to change; the class's other preferences are left out of it
  // and so keep their values.
  return write(gallery_.update(c, {.viewMode = mode}));
}
Task<void> SettingsProvider::setAlbumGridStyle(DeviceClass c, GridLayoutStyle style) {
  return write(gallery_.update(c, {.gridStyle = style}));
}
// Leaving `columns` out would keep a fixed count in place, so the clear flag travels with the size
// in the same update, and both changes share one write.
Task<void> SettingsProvider::setAlbumAutoColumnSize(DeviceClass c, AutomaticColumnSize size) {
  return write(gallery_.update(c, {.autoColumnSize = size, .clearColumns = true}));
}
// Sends the count alone, so the automatic size chosen earlier is not part of this update.
Task<void> SettingsProvider::setAlbumColumns(DeviceClass c, std::int64_t count) {
  return write(gallery_.update(c, {.columns = count}));
}
// Clears the album grid's own column count; the media grid's `columns` is a separate field and
// stays as it is.
Task<void> SettingsProvider::setAlbumListAutoColumnSize(DeviceClass c, AutomaticColumnSize size) {
  return write(gallery_.update(c, {.albumListAutoColumnSize = size, .clearAlbumListColumns = true}));
}
Task<void> SettingsProvider::setAlbumListColumns(DeviceClass c, std::int64_t count) {
  return write(gallery_.update(c, {.albumListColumns = count}));
}
Task<void> SettingsProvider::setAlbumSortField(DeviceClass c, AlbumMediaSortField field) {
  return write(gallery_.update(c, {.albumSortField = field}));
}
Task<void> SettingsProvider::setAlbumSortDirection(DeviceClass c, SortDirection direction) {
  return write(gallery_.update(c, {.albumSortDirection = direction}));
}
// The mode travels without the show flags below, each of which has an update of its own.
Task<void> SettingsProvider::setAlbumThumbnailOverlayMode(DeviceClass c, AlbumThumbnailOverlayMode mode) {
  return write(gallery_.update(c, {.albumThumbnailOverlayMode = mode}));
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayShowFileName(DeviceClass c, bool flag) {
  return write(gallery_.update(c, {.albumThumbnailOverlayShowFileName = flag}));
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayShowType(DeviceClass c, bool flag) {
  return write(gallery_.update(c, {.albumThumbnailOverlayShowType = flag}));
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayShowSize(DeviceClass c, bool flag) {
  return write(gallery_.update(c, {.albumThumbnailOverlayShowSize = flag}));
}
Task<void> SettingsProvider::setAlbumThumbnailOverlayShowDate(DeviceClass c, bool flag) {
  return write(gallery_.update(c, {.albumThumbnailOverlayShowDate = flag}));
}
Task<void> SettingsProvider::setMediaViewerCutoutMode(DeviceClass c, MediaViewerCutoutMode mode) {
  return write(gallery_.update(c, {.mediaViewerCutoutMode = mode}));
}
Task<void> SettingsProvider::setMediaViewerRotationMode(DeviceClass c, MediaViewerRotationMode mode) {
  return write(gallery_.update(c, {.mediaViewerRotationMode = mode}));
}
Task<void> SettingsProvider::setMediaViewerOverlayTimeout(DeviceClass c, MediaViewerOverlayTimeout timeout) {
  return write(gallery_.update(c, {.mediaViewerOverlayTimeout = timeout}));
}
Task<void> SettingsProvider::setMediaViewerOverlayStart(DeviceClass c, MediaViewerOverlayStart start) {
  return write(gallery_.update(c, {.mediaViewerOverlayStart = start}));
}
Task<void> SettingsProvider::setMediaViewerSlideshowInterval(DeviceClass c, MediaViewerSlideshowInterval interval) {
  return write(gallery_.update(c, {.mediaViewerSlideshowInterval = interval}));
}
Task<void> SettingsProvider::setMediaViewerSlideshowTransition(DeviceClass c,
                                                               MediaViewerSlideshowTransition transition) {
  return write(gallery_.update(c, {.mediaViewerSlideshowTransition = transition}));
}
// Tone, layout and padding are separate updates, so changing all three takes three calls and three
// writes of the whole class.
Task<void> SettingsProvider::setPhotoBookPageTone(DeviceClass c, PhotoBookPageTone tone) {
  return write(gallery_.update(c, {.photoBookPageTone = tone}));
}
Task<void> SettingsProvider::setPhotoBookLayoutMode(DeviceClass c, PhotoBookLayoutMode mode) {
  return write(gallery_.update(c, {.photoBookLayoutMode = mode}));
}
Task<void> SettingsProvider::setPhotoBookPagePadding(DeviceClass c, PhotoBookPagePadding padding) {
  return write(gallery_.update(c, {.photoBookPagePadding = padding}));
}

// ---------------------------------------------------------------- album ids

// Hidden albums, then each class's sort override, then the camera album; one
// notification when any of them moved.
Task<void> SettingsProvider::markTripsOffered(std::vector<std::string> ids) {
  // Both steps go to the scope as one task; two separate `write` calls would be two tasks, with
  // nothing here to order them.
  return write(markTripsOfferedNow(std::move(ids)));
}

// The steps run strictly in turn: an error thrown while marking the offer ends the coroutine
// before the ids are remembered.
Task<void> SettingsProvider::markTripsOfferedNow(std::vector<std::string> ids) {
  co_await intelligence_.markTripsOfferShown();
  co_await intelligence_.rememberTrips(std::move(ids));
}

Task<void> SettingsProvider::replaceAlbumId(std::string oldId, std::string newId) {
  return tasks_.run(replaceAlbumIdNow(std::move(oldId), std::move(newId)), "Moving an album's settings failed");
}

// The ids are taken by value, so they live in the coroutine's frame across all three waits,
// whatever becomes of the caller's strings.
Task<void> SettingsProvider::replaceAlbumIdNow(std::string oldId, std::string newId) {
  // Moving an id onto itself ends here, without touching the store or notifying.
  if (oldId == newId) co_return;
  bool changed = co_await library_.replaceHiddenAlbumId(oldId, newId);
  // The wait stands in the condition on its own: `changed || co_await ...` would skip this step
  // whenever a hidden album had already moved. If only the camera album matches, the steps answer
  // false, false, true, and listeners still hear once.
  if (co_await gallery_.replaceSortOverrideAlbumId(oldId, newId)) changed = true;
  if (co_await library_.replaceCameraAlbumId(oldId, newId)) changed = true;
  if (changed) notifyListeners();
}

}  // namespace lumarex
