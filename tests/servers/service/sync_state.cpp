/*
 * Keeps the library of each account as two maps of rows, stamps changes, signs blob addresses and
 * writes rows and status as JSON. Puts and deletes write one whole-second time to both the row and
 * the library's last change, so the two agree after each of them. A delete leaves the row behind
 * as a tombstone, which the sums, counts and digest skip until ageOutTombstones erases it.
 * References to rows point into the maps and end with the row's erasure or a reset. None of this
 * code takes a lock; callers must hold the state's lock.
 */
#include "service/sync_state.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

#include "service/service_crypto.hpp"

namespace lumarex::test_service {

namespace {

Json timeOrNull(const std::optional<TimePoint>& at) {
  return at ? Json(isoUtc(*at)) : Json(nullptr);
}

Json textOrNull(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Two digits per byte, high half first: 0x3f gives "3f", and 0x05 keeps its leading zero as "05".
std::string hexOf(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xf];
  }
  return text;
}

}  // namespace

// Rounds toward the earlier second, so 12:00:05.900 becomes 12:00:05 and a stamp never lies ahead
// of the clock it was taken from.
TimePoint wholeSeconds(TimePoint at) {
  return std::chrono::floor<std::chrono::seconds>(at);
}

std::int64_t SyncLibrary::usedBytes() const {
  // The override wins whenever it is set, even at 0, and uploads or deletes then no longer move
  // the figure.
  if (usedBytesOverride) return *usedBytesOverride;
  std::int64_t sum = 0;
  for (const auto& [id, row] : media) {
    // A tombstone keeps its sizeBytes, so it has to be skipped here for a delete to free space.
    if (!row.deletedAt) sum += row.sizeBytes;
  }
  return sum;
}

std::size_t SyncLibrary::liveMediaCount() const {
  std::size_t count = 0;
  for (const auto& [id, row] : media) count += row.deletedAt ? 0 : 1;
  return count;
}

std::size_t SyncLibrary::liveAlbumCount() const {
  std::size_t count = 0;
  for (const auto& [id, row] : albums) count += row.deletedAt ? 0 : 1;
  return count;
}

std::string SyncLibrary::digest() const {
  std::array<unsigned char, 32> bytes{};
  for (const auto& [id, row] : media) {
    if (row.deletedAt) continue;
    // An item without an album hashes as "id|". The text covers only id and album: moving an item
    // changes the digest, renaming it or replacing its bytes does not.
    const std::string sum = sha256(id + "|" + row.clientAlbumId.value_or(""));
    // XOR makes the result independent of the order of items; an empty library gives 64 zeros.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= static_cast<unsigned char>(sum[i]);
  }
  return hexOf(bytes.data(), bytes.size());
}

SyncState::SyncState() : signingKey(randomBytes(32)) {}

void SyncState::reset() {
  // Ends every reference that library() returned before. The settings below repeat the initial
  // values in the class, so a default changed there must be changed here too.
  libraries_.clear();
  uploads.clear();
  moveEndpoint = MoveEndpoint::normal;
  manifestPageSize = 500;
  tombstoneRetention = std::chrono::hours(30 * 24);
  uploadUrlLifetime = std::chrono::minutes(15);
  downloadUrlLifetime = std::chrono::minutes(15);
  downloadUrlsWithoutUnavailable = false;
  // Addresses signed before the reset stop matching from here on.
  signingKey = randomBytes(32);
}

std::string SyncState::signature(const std::string& method, const std::string& path, std::int64_t expires) const {
  // The line breaks keep the three parts apart. The origin and the query stay outside the
  // signature, so a checker needs just the method, the path and the expiry.
  const std::string message = method + "\n" + path + "\n" + std::to_string(expires);
  // The buffer fits the largest digest; HMAC sets length to 32 for SHA-256, which gives 64 hex
  // digits.
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  HMAC(EVP_sha256(), signingKey.data(), static_cast<int>(signingKey.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length);
  return hexOf(mac, length);
}

std::string SyncState::signedBlobUrl(const std::string& origin, const std::string& method, const std::string& name,
                                     TimePoint expires) const {
  // The name enters the path unescaped, and the signature is made over this same path. A checker
  // must therefore see the identical text.
  const std::string path = "/blob/" + name;
  const std::int64_t exp = std::chrono::duration_cast<std::chrono::seconds>(expires.time_since_epoch()).count();
  return origin + path + "?exp=" + std::to_string(exp) + "&sig=" + signature(method, path, exp);
}

SyncAlbumRow& SyncState::putAlbum(std::int64_t accountId, SyncAlbumRow row, TimePoint now) {
  SyncLibrary& library = libraries_[accountId];
  // Whatever updatedAt the caller filled in is lost.
  row.updatedAt = wholeSeconds(now);
  library.lastChangeAt = row.updatedAt;
  // The slot is looked up before the move, because the move may empty the id that serves as key.
  // The whole row is replaced, deletedAt included, so putting a row without deletedAt over a
  // tombstone brings the album back.
  SyncAlbumRow& stored = library.albums[row.clientAlbumId];
  stored = std::move(row);
  return stored;
}

// Works as putAlbum does. The old row's blobFile is overwritten without touching the file, so a
// caller that replaces bytes must remove the old file first.
SyncMediaRow& SyncState::putMedia(std::int64_t accountId, SyncMediaRow row, TimePoint now) {
  SyncLibrary& library = libraries_[accountId];
  row.updatedAt = wholeSeconds(now);
  library.lastChangeAt = row.updatedAt;
  SyncMediaRow& stored = library.media[row.clientMediaId];
  stored = std::move(row);
  return stored;
}

bool SyncState::deleteMedia(std::int64_t accountId, const std::string& clientMediaId, TimePoint now) {
  SyncLibrary& library = libraries_[accountId];
  const auto found = library.media.find(clientMediaId);
  // A second delete changes nothing: the tombstone keeps its first time and its retention is not
  // extended.
  if (found == library.media.end() || found->second.deletedAt) return false;
  found->second.updatedAt = wholeSeconds(now);
  // The row stays so that the manifest can still report the deletion, sorted by the new updatedAt.
  found->second.deletedAt = found->second.updatedAt;
  library.lastChangeAt = found->second.updatedAt;
  return true;
}

bool SyncState::deleteAlbum(std::int64_t accountId, const std::string& clientAlbumId, TimePoint now) {
  SyncLibrary& library = libraries_[accountId];
  const auto found = library.albums.find(clientAlbumId);
  // Only the album's own row is marked; media rows that name the album keep their clientAlbumId.
  if (found == library.albums.end() || found->second.deletedAt) return false;
  found->second.updatedAt = wholeSeconds(now);
  found->second.deletedAt = found->second.updatedAt;
  library.lastChangeAt = found->second.updatedAt;
  return true;
}

void SyncState::ageOutTombstones(TimePoint before) {
  // Strictly before: with 30 days kept, an item deleted on 1 March at 12:00:00 survives a call on
  // 31 March at 12:00:00 and goes one second later. Live rows stay, and lastChangeAt does not
  // move.
  for (auto& [accountId, library] : libraries_) {
    std::erase_if(library.albums,
                  [&](const auto& entry) { return entry.second.deletedAt && *entry.second.deletedAt < before; });
    std::erase_if(library.media,
                  [&](const auto& entry) { return entry.second.deletedAt && *entry.second.deletedAt < before; });
  }
}

Json albumRowJson(const SyncAlbumRow& row) {
  Json json = Json::object();
  json["clientAlbumId"] = row.clientAlbumId;
  json["title"] = row.title;
  json["isPinned"] = row.isPinned;
  json["isFavorite"] = row.isFavorite;
  json["shared"] = row.sharedRole.has_value();
  json["sharedRole"] = textOrNull(row.sharedRole);
  json["canEditMedia"] = row.canEditMedia;
  // An album without a role is the account's own and can be managed; with "viewer", shared is true
  // and this is false.
  json["canManageShare"] = !row.sharedRole || *row.sharedRole == "owner";
  // Album rows leave out absent times, whereas media rows write them as null.
  if (row.clientUpdatedAt) json["clientUpdatedAt"] = isoUtc(*row.clientUpdatedAt);
  if (row.deletedAt) json["deletedAt"] = isoUtc(*row.deletedAt);
  json["updatedAt"] = isoUtc(row.updatedAt);
  if (row.cameraMarker) json["deviceFolder"] = "camera";
  return json;
}

Json mediaRowJson(const SyncMediaRow& row) {
  Json json = Json::object();
  json["clientMediaId"] = row.clientMediaId;
  json["clientAlbumId"] = textOrNull(row.clientAlbumId);
  json["originalFilename"] = row.originalFilename;
  json["mediaKind"] = row.mediaKind;
  json["mimeType"] = row.mimeType;
  json["sizeBytes"] = row.sizeBytes;
  json["checksumSha256"] = textOrNull(row.checksumSha256);
  json["quickHash"] = textOrNull(row.quickHash);
  json["clientUpdatedAt"] = timeOrNull(row.clientUpdatedAt);
  json["deletedAt"] = timeOrNull(row.deletedAt);
  json["updatedAt"] = isoUtc(row.updatedAt);
  json["needsReupload"] = row.needsReupload;
  return json;
}

Json syncStatusJson(const Account& account, const SyncLibrary& library, TimePoint now, bool sharedActivityEligible) {
  Json status = Json::object();
  status["syncEnabled"] = account.syncEnabled;
  status["storageQuotaGb"] = account.storageQuotaGb;
  status["usedStorageBytes"] = library.usedBytes();
  status["pollIntervalSeconds"] = library.pollIntervalSeconds;
  status["serverTime"] = isoUtc(now);
  status["sharedActivityPollingEligible"] = sharedActivityEligible;
  if (library.lastChangeReport == LastChangeReport::time) status["lastChangeAt"] = timeOrNull(library.lastChangeAt);
  if (library.lastChangeReport == LastChangeReport::null) status["lastChangeAt"] = nullptr;
  Json storage = Json::object();
  storage["ownStorage"] = library.storage.ownStorage;
  storage["kind"] = textOrNull(library.storage.kind);
  storage["configured"] = library.storage.configured;
  storage["sharing"] = library.storage.sharing;
  // Only the queue of the current location counts; deletions waiting under another location id do
  // not show, and a location without a queue reports 0.
  const auto queue = library.storageDeletions.find(library.storage.locationId.value_or(""));
  storage["pendingDeletions"] = queue == library.storageDeletions.end() ? 0 : queue->second.size();
  storage["locationId"] = textOrNull(library.storage.locationId);
  status["storage"] = storage;
  status["readOnly"] = library.readOnly;
  status["rawSupport"] = library.rawSupport;
  status["maxUploadBytes"] = library.maxUploadBytes ? Json(*library.maxUploadBytes) : Json(nullptr);
  Json summary = Json::object();
  summary["mediaCount"] = library.liveMediaCount();
  summary["albumCount"] = library.liveAlbumCount();
  summary["digest"] = library.digest();
  status["library"] = summary;
  return status;
}

}  // namespace lumarex::test_service
