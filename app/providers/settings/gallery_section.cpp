/*
 * Keeps the gallery preferences of each device class, the albums' own sort orders within a class,
 * and the sidebar width. The getters answer from memory alone. A change of preferences or of an
 * album's sort goes to memory first, then to the store, and listeners are told after the write, so
 * a getter may already show a value whose write is still running. Overrides build on the class
 * preferences, so a load reads the class first.
 */
#include "providers/settings/gallery_section.hpp"

#include <cmath>
#include <set>
#include <utility>

#include "providers/album_id_encoding.hpp"

namespace lumarex::settings {

namespace {

std::string classPrefix(DeviceClass deviceClass) {
  return "albums." + std::string(deviceClassName(deviceClass));
}

std::string sortOverridePrefix(DeviceClass deviceClass) {
  return classPrefix(deviceClass) + ".sort_override.";
}

std::string sortOverrideKeyPrefix(DeviceClass deviceClass, const std::string& albumId) {
  // The encoding here and the decoding in loadSortOverrides must stay a pair, or stored overrides
  // come back under another album id.
  return sortOverridePrefix(deviceClass) + encodeAlbumIdForKey(albumId);
}

}  // namespace

GallerySection::GallerySection(SettingsLink& link)
    : SettingsSection(link), layout_(defaultsOf<LayoutValues>(kLayoutTable)) {
  for (auto deviceClass : kDeviceClasses) preferences_[deviceClass] = kBuiltInGalleryPreferences;
}

// ---------------------------------------------------------------- loading

void GallerySection::load(const std::shared_ptr<PreferencesStore>& store) {
  for (auto deviceClass : kDeviceClasses) {
    // A class changes only once all of its keys were read.
    GalleryPreferences preferences = kBuiltInGalleryPreferences;
    loadSettings(store, classPrefix(deviceClass), preferences, kTable);
    preferences_[deviceClass] = preferences;
    if (deviceClass == DeviceClass::desktop) loadSettings(store, "", layout_, kLayoutTable);
    loadSortOverrides(store, deviceClass);
  }
}

void GallerySection::loadSortOverrides(const std::shared_ptr<PreferencesStore>& store, DeviceClass deviceClass) {
  const std::string prefix = sortOverridePrefix(deviceClass);
  // The sort field's key alone marks an override: an album whose other sort key stands alone is
  // not found.
  const std::string_view suffix = kSortOverrideField.key;
  std::set<std::string> encodedIds;
  for (const auto& key : store->keys()) {
    // Keeps prefix and suffix from overlapping and the subtraction below from wrapping: with a
    // prefix of 20 and a suffix of 5, a key of 28 leaves an id of 3, while one of 22 is skipped.
    if (key.size() < prefix.size() + suffix.size()) continue;
    if (!key.starts_with(prefix) || !key.ends_with(suffix)) continue;
    encodedIds.insert(key.substr(prefix.size(), key.size() - prefix.size() - suffix.size()));
  }
  std::map<std::string, GalleryPreferences> overrides;
  const GalleryPreferences& base = preferences_[deviceClass];
  for (const auto& encoded : encodedIds) {
    std::string albumId = decodeAlbumIdFromKey(encoded);
    // The other fields are the class's and mean nothing here.
    GalleryPreferences own = base;
    loadSettings(store, prefix + encoded, own, kSortOverrideTable);
    overrides[albumId] = own;
  }
  // Replaced as a whole once all were read, so overrides gone from the store also go from memory.
  sortOverrides_[deviceClass] = std::move(overrides);
}

// ---------------------------------------------------------------- gallery preferences

GalleryPreferences GallerySection::forDevice(DeviceClass deviceClass) const {
  auto it = preferences_.find(deviceClass);
  return it == preferences_.end() ? kBuiltInGalleryPreferences : it->second;
}

Task<void> GallerySection::writeClass(DeviceClass deviceClass) {
  // While the link is not open the change stays in memory only; update still notifies.
  if (!link_.isOpen()) co_return;
  // The whole class is one write of the store; a column count of none is a
  // removal, which only costs a write when the key is there.
  auto form = storedForm(classPrefix(deviceClass), forDevice(deviceClass), kTable);
  co_await link_.writeMany(std::move(form.writes));
  for (auto& key : form.removals) {
    // Every earlier write has landed by now (the store takes them in order),
    // and a later one carries its own removal; an absent key needs no call.
    if (!link_.store()->contains(key)) continue;
    co_await link_.remove(std::move(key));
  }
}

Task<void> GallerySection::update(DeviceClass deviceClass, GalleryPreferences::Changes changes) {
  // No await lies between reading the old preferences and storing the new ones, so overlapping
  // updates build on each other.
  preferences_[deviceClass] = forDevice(deviceClass).copyWith(changes);
  co_await writeClass(deviceClass);
  link_.notify();
}

// ---------------------------------------------------------------- an album's own sort

AlbumMediaSortScope GallerySection::sortScopeForAlbum(const std::string& albumId, DeviceClass deviceClass) const {
  // Having an entry is what counts, not a difference: an album whose own sort equals the class's
  // still answers currentAlbum.
  auto cls = sortOverrides_.find(deviceClass);
  bool has = cls != sortOverrides_.end() && cls->second.contains(albumId);
  return has ? AlbumMediaSortScope::currentAlbum : AlbumMediaSortScope::allAlbums;
}

GalleryPreferences GallerySection::sortPreferencesForAlbum(const std::string& albumId, DeviceClass deviceClass) const {
  if (auto cls = sortOverrides_.find(deviceClass); cls != sortOverrides_.end()) {
    // Only the sort fields of this result are the album's own. The rest is a copy from when the
    // override was made or loaded: a class column count going from 3 to 4 afterwards leaves 3
    // here.
    if (auto it = cls->second.find(albumId); it != cls->second.end()) return it->second;
  }
  return forDevice(deviceClass);
}

Task<void> GallerySection::storeSortOverride(std::string albumId, DeviceClass deviceClass,
                                             GalleryPreferences preferences) {
  sortOverrides_[deviceClass][albumId] = preferences;
  // Field and direction of one album go in one write.
  auto form = storedForm(sortOverrideKeyPrefix(deviceClass, albumId), preferences, kSortOverrideTable);
  co_await link_.writeMany(std::move(form.writes));
  link_.notify();
}

Task<void> GallerySection::removeSortOverride(std::string albumId, DeviceClass deviceClass) {
  sortOverrides_[deviceClass].erase(albumId);
  for (auto& key : settingKeys(sortOverrideKeyPrefix(deviceClass, albumId), kSortOverrideTable)) {
    co_await link_.remove(std::move(key));
  }
  link_.notify();
}

Task<void> GallerySection::setSortFieldForAlbum(std::string albumId, AlbumMediaSortField field,
                                                DeviceClass deviceClass) {
  // On an album without an override this starts from the class's sort, so the direction is pinned
  // along with the field, and a later change of the class's direction no longer reaches the album.
  auto preferences = sortPreferencesForAlbum(albumId, deviceClass).copyWith({.albumSortField = field});
  return storeSortOverride(std::move(albumId), deviceClass, preferences);
}

Task<void> GallerySection::setSortDirectionForAlbum(std::string albumId, SortDirection direction,
                                                    DeviceClass deviceClass) {
  auto preferences = sortPreferencesForAlbum(albumId, deviceClass).copyWith({.albumSortDirection = direction});
  return storeSortOverride(std::move(albumId), deviceClass, preferences);
}

Task<void> GallerySection::setSortScope(std::string albumId, DeviceClass deviceClass, AlbumMediaSortScope scope) {
  if (scope == AlbumMediaSortScope::allAlbums) return removeSortOverride(std::move(albumId), deviceClass);
  // Makes the sort in force now the album's own, so switching the scope this way changes no order
  // by itself.
  auto preferences = sortPreferencesForAlbum(albumId, deviceClass);
  return storeSortOverride(std::move(albumId), deviceClass, preferences);
}

Task<bool> GallerySection::replaceSortOverrideAlbumId(std::string oldId, std::string newId) {
  bool changed = false;
  for (auto deviceClass : kDeviceClasses) {
    auto& overrides = sortOverrides_[deviceClass];
    auto it = overrides.find(oldId);
    if (it == overrides.end()) continue;
    // Copied out first, since erase invalidates the iterator.
    GalleryPreferences moved = it->second;
    overrides.erase(it);
    overrides[newId] = moved;
    auto form = storedForm(sortOverrideKeyPrefix(deviceClass, newId), moved, kSortOverrideTable);
    // Written before the old keys go, so a stop in between leaves both ids stored rather than
    // neither.
    co_await link_.writeMany(std::move(form.writes));
    for (auto& key : settingKeys(sortOverrideKeyPrefix(deviceClass, oldId), kSortOverrideTable)) {
      co_await link_.remove(std::move(key));
    }
    changed = true;
  }
  // Nothing is notified here; the caller learns from the answer whether any class held the old id.
  co_return changed;
}

// ---------------------------------------------------------------- sidebar

double GallerySection::sidebarWidthForDevice(double defaultWidth) const {
  // When the codec yields no usable width, the caller's default stands in.
  return normalised(kSidebarWidth.codec, layout_.desktopSidebarWidth).value_or(defaultWidth);
}

Task<void> GallerySection::setSidebarWidth(double width) {
  // A width that is not a number has no place to go, and no stored form.
  if (std::isnan(width)) co_return;
  co_await change(layout_, kSidebarWidth, width);
}

}  // namespace lumarex::settings
