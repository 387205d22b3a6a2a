// The stored maps of the sync records and their readers.

#include <array>
#include <nlohmann/json.hpp>

#include "models/sync/sync_json_fields.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

namespace {

using syncjson::find;
using syncjson::isTrue;
using syncjson::text;

// The position in this table is the numeric value of ExcludedReason, so the order must follow the
// enum. The texts are also the stored form: rows saved under a renamed text would no longer find
// their reason.
constexpr std::array<std::string_view, 5> kExcludedReasonNames{"unsafeId", "noAlbum", "hiddenAlbum", "albumMissing",
                                                               "unlistableName"};

// Absent, null and wrongly typed values all throw the same error, in which `record` just names the
// kind of record. An empty text passes.
std::string requiredText(const SyncJson& map, std::string_view key, std::string_view record) {
  auto value = text(map, key);
  if (!value) throw SyncRecordReadError(std::string(record) + ": \"" + std::string(key) + "\" is not a text");
  return std::move(*value);
}

// The embedded media row, or none when it is missing or does not read.
std::optional<SyncMediaManifestItem> embeddedItem(const SyncJson& map, SyncTime now) {
  const SyncJson* item = find(map, "item");
  if (item == nullptr || !item->is_object()) return std::nullopt;
  try {
    return SyncMediaManifestItem::fromJson(*item, now);
  } catch (const SyncRecordReadError&) {
    // The row reader throws on a damaged row; turning that into none lets the caller decide
    // whether to drop the record or keep it without its row. Other exceptions pass through.
    return std::nullopt;
  }
}

// An id that isSafeSyncId refuses reads as absent instead of throwing, so the other fields of the
// state are still read.
std::optional<std::string> safeId(const SyncJson& map, std::string_view key) {
  auto value = text(map, key);
  if (!value || !isSafeSyncId(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::string_view excludedReasonName(ExcludedReason reason) {
  // There is no range check, so a new enumerator needs its name in the table before it is used
  // here.
  return kExcludedReasonNames[static_cast<std::size_t>(reason)];
}

// ---- Media records ----------------------------------------------------------

SyncMediaRecord SyncMediaRecord::fromJson(const SyncJson& map, SyncTime now) {
  // Checked first so that the error names the real cause; otherwise a non-map would be reported as
  // lacking clientMediaId.
  if (!map.is_object()) throw SyncRecordReadError("media record: not a map");
  SyncMediaRecord record;
  record.clientMediaId = requiredText(map, "clientMediaId", "media record");
  record.albumId = requiredText(map, "albumId", "media record");
  record.localPath = requiredText(map, "localPath", "media record");
  // From here on nothing throws for a missing or wrongly typed value: the fingerprint becomes
  // empty, the time becomes now and the checksums stay none.
  record.fingerprint = text(map, "fingerprint").value_or("");
  record.remoteUpdatedAt = syncjson::time(map, "remoteUpdatedAt").value_or(now);
  // Compares an optional with a text: none does not equal "remote", so a missing or unknown origin
  // reads as local.
  record.origin = text(map, "origin") == "remote" ? SyncMediaOrigin::remote : SyncMediaOrigin::local;
  record.checksumSha256 = text(map, "checksumSha256");
  record.localChecksum = text(map, "localChecksum");
  return record;
}

SyncJson SyncMediaRecord::toJson() const {
  SyncJson map = SyncJson::object();
  map["clientMediaId"] = clientMediaId;
  map["albumId"] = albumId;
  map["localPath"] = localPath;
  map["fingerprint"] = fingerprint;
  map["remoteUpdatedAt"] = formatSyncTime(remoteUpdatedAt);
  map["origin"] = origin == SyncMediaOrigin::remote ? "remote" : "local";
  // An absent checksum is left out, so it reads back as none and not as an empty text.
  if (checksumSha256) map["checksumSha256"] = *checksumSha256;
  if (localChecksum) map["localChecksum"] = *localChecksum;
  return map;
}

// ---- Album records ----------------------------------------------------------

std::optional<SyncAlbumRecord> SyncAlbumRecord::fromStored(const SyncJson& value, SyncTime now) {
  SyncAlbumRecord record;
  // A plain text holds just the time. Such a record keeps its default signature and gets no
  // serverClientUpdatedAt; a text that does not parse gives now.
  if (value.is_string()) {
    record.updatedAt = parseSyncTime(value.get<std::string>()).value_or(now);
    return record;
  }
  // Other types give no record at all, while a map without any readable field still gives one,
  // with now and an empty signature.
  if (!value.is_object()) return std::nullopt;
  record.updatedAt = syncjson::time(value, "updatedAt").value_or(now);
  record.signature = text(value, "signature").value_or("");
  record.serverClientUpdatedAt = syncjson::time(value, "serverClientUpdatedAt");
  return record;
}

// Writes the map form in every case, so a record read from a plain text changes form when it is
// stored again.
SyncJson SyncAlbumRecord::toJson() const {
  SyncJson map = SyncJson::object();
  map["updatedAt"] = formatSyncTime(updatedAt);
  map["signature"] = signature;
  if (serverClientUpdatedAt) map["serverClientUpdatedAt"] = formatSyncTime(*serverClientUpdatedAt);
  return map;
}

// ---- Moves and suppressed files -----------------------------------------------

PendingMediaMove PendingMediaMove::fromStored(const SyncJson& value) {
  // All five fields are required, as a move lacking either end could not be carried out; one
  // missing field throws and no partly filled move is returned.
  if (!value.is_object()) throw SyncRecordReadError("pending move: not a map");
  PendingMediaMove move;
  move.clientMediaId = requiredText(value, "clientMediaId", "pending move");
  move.fromAlbumId = requiredText(value, "fromAlbumId", "pending move");
  move.fromPath = requiredText(value, "fromPath", "pending move");
  move.toAlbumId = requiredText(value, "toAlbumId", "pending move");
  move.toPath = requiredText(value, "toPath", "pending move");
  return move;
}

SyncJson PendingMediaMove::toJson() const {
  SyncJson map = SyncJson::object();
  map["clientMediaId"] = clientMediaId;
  map["fromAlbumId"] = fromAlbumId;
  map["fromPath"] = fromPath;
  map["toAlbumId"] = toAlbumId;
  map["toPath"] = toPath;
  return map;
}

SuppressedMediaRecord SuppressedMediaRecord::fromJson(const SyncJson& map) {
  if (!map.is_object()) throw SyncRecordReadError("suppressed record: not a map");
  SuppressedMediaRecord record;
  record.localPath = requiredText(map, "localPath", "suppressed record");
  // The fingerprint alone may be missing and then reads as empty; the path and the id throw.
  record.fingerprint = text(map, "fingerprint").value_or("");
  record.clientMediaId = requiredText(map, "clientMediaId", "suppressed record");
  return record;
}

SyncJson SuppressedMediaRecord::toJson() const {
  SyncJson map = SyncJson::object();
  map["localPath"] = localPath;
  map["fingerprint"] = fingerprint;
  map["clientMediaId"] = clientMediaId;
  return map;
}

// ---- Owed work ------------------------------------------------------------------

std::optional<OwedDownload> OwedDownload::fromStored(const SyncJson& value, SyncTime now) {
  // Also covers a value that is no map, for which embeddedItem finds no "item". Without its row
  // the owed download is dropped, since the row says what to fetch.
  auto item = embeddedItem(value, now);
  if (!item) return std::nullopt;
  OwedDownload owed;
  owed.item = std::move(*item);
  // Any kind other than the exact text "conflict", a missing one included, reads as missing.
  owed.kind = text(value, "kind") == "conflict" ? OwedKind::conflict : OwedKind::missing;
  // A count that is absent, not an integer or beyond int's range, such as 3000000000, starts again
  // at 0.
  owed.attempts = syncjson::smallInteger(value, "attempts").value_or(0);
  owed.notBefore = syncjson::time(value, "notBefore");
  return owed;
}

// The embedded row is written with its updatedAt, so a time the reader had filled in from now is
// stored and no longer moves with later reads.
SyncJson OwedDownload::toJson() const {
  SyncJson map = SyncJson::object();
  map["item"] = item.toJson();
  map["kind"] = kind == OwedKind::conflict ? "conflict" : "missing";
  map["attempts"] = attempts;
  if (notBefore) map["notBefore"] = formatSyncTime(*notBefore);
  return map;
}

// Reads like an owed download without a kind: no readable row means no record, while a damaged
// count or time falls back to 0 or none.
std::optional<OwedDeletion> OwedDeletion::fromStored(const SyncJson& value, SyncTime now) {
  auto item = embeddedItem(value, now);
  if (!item) return std::nullopt;
  OwedDeletion owed;
  owed.item = std::move(*item);
  owed.attempts = syncjson::smallInteger(value, "attempts").value_or(0);
  owed.notBefore = syncjson::time(value, "notBefore");
  return owed;
}

SyncJson OwedDeletion::toJson() const {
  SyncJson map = SyncJson::object();
  map["item"] = item.toJson();
  map["attempts"] = attempts;
  if (notBefore) map["notBefore"] = formatSyncTime(*notBefore);
  return map;
}

// Carries an attempt count but no notBefore, so this record stores no waiting time of its own.
std::optional<DirectDownload> DirectDownload::fromStored(const SyncJson& value, SyncTime now) {
  auto item = embeddedItem(value, now);
  if (!item) return std::nullopt;
  DirectDownload direct;
  direct.item = std::move(*item);
  direct.refetch = isTrue(value, "refetch");
  direct.attempts = syncjson::smallInteger(value, "attempts").value_or(0);
  return direct;
}

// All three fields are written even at false or 0, although the reader would fill in the same
// values.
SyncJson DirectDownload::toJson() const {
  SyncJson map = SyncJson::object();
  map["item"] = item.toJson();
  map["refetch"] = refetch;
  map["attempts"] = attempts;
  return map;
}

// ---- Excluded rows ------------------------------------------------------------------

ExcludedRow ExcludedRow::fromStored(const SyncJson& value, SyncTime now) {
  ExcludedRow row;
  if (!value.is_object()) {
    // A value that is no map still gives a row. A text becomes the album id as it stands, null
    // leaves the id alone and other types give their JSON text, so the number 12 becomes "12".
    // Reason and item keep their defaults.
    if (value.is_string())
      row.albumId = value.get<std::string>();
    else if (!value.is_null())
      row.albumId = value.dump();
    return row;
  }
  row.albumId = text(value, "albumId").value_or("");
  const auto reason = text(value, "reason");
  // Reverses excludedReasonName: "hiddenAlbum" stands at index 2 and gives the enumerator with
  // value 2. A missing reason skips the loop, and an unknown one leaves the default.
  for (std::size_t i = 0; reason && i < kExcludedReasonNames.size(); ++i)
    if (kExcludedReasonNames[i] == *reason) row.reason = static_cast<ExcludedReason>(i);
  // Unlike the owed records, the row outlives a damaged item, because the album id and the reason
  // mean something without it.
  row.item = embeddedItem(value, now);
  return row;
}

SyncJson ExcludedRow::toJson() const {
  SyncJson map = SyncJson::object();
  map["albumId"] = albumId;
  map["reason"] = std::string(excludedReasonName(reason));
  if (item) map["item"] = item->toJson();
  return map;
}

// ---- Records kept from earlier versions ------------------------------------------

std::optional<LocationCheck> LocationCheck::fromStored(const SyncJson& value) {
  const auto stamp = syncjson::time(value, "stamp");
  auto checksum = text(value, "checksum");
  const auto size = syncjson::integer(value, "size");
  // Stamp, checksum and size are needed together, and an empty checksum counts as missing. The
  // size is tested for presence, not value, so a stored 0 is accepted.
  if (!stamp || !checksum || checksum->empty() || !size) return std::nullopt;
  LocationCheck check;
  check.stamp = *stamp;
  check.checksum = std::move(*checksum);
  check.size = *size;
  check.clientUpdatedAt = syncjson::time(value, "clientUpdatedAt");
  check.repairing = isTrue(value, "repairing");
  return check;
}

SyncJson LocationCheck::toJson() const {
  SyncJson map = SyncJson::object();
  map["stamp"] = formatSyncTime(stamp);
  map["checksum"] = checksum;
  map["size"] = size;
  if (clientUpdatedAt) map["clientUpdatedAt"] = formatSyncTime(*clientUpdatedAt);
  // Written when true only, as isTrue reads an absent key as false.
  if (repairing) map["repairing"] = true;
  return map;
}

LocationBackfill LocationBackfill::fromStored(const SyncJson& value) {
  LocationBackfill backfill;
  if (!value.is_object()) return backfill;
  // A finished backfill ignores any stored position, and toJson writes "done" alone, so the two
  // forms agree.
  if (isTrue(value, "done")) {
    backfill.done = true;
    return backfill;
  }
  backfill.started = isTrue(value, "started");
  // The position texts are taken leniently: a wrong type reads as none here, whereas the manifest
  // page throws for its cursors.
  backfill.afterUpdatedAt = text(value, "afterUpdatedAt");
  backfill.afterId = text(value, "afterId");
  backfill.windowEnd = text(value, "windowEnd");
  return backfill;
}

SyncJson LocationBackfill::toJson() const {
  SyncJson map = SyncJson::object();
  if (done) {
    map["done"] = true;
    return map;
  }
  // Written even when false, while an absent position leaves no key behind.
  map["started"] = started;
  if (afterUpdatedAt) map["afterUpdatedAt"] = *afterUpdatedAt;
  if (afterId) map["afterId"] = *afterId;
  if (windowEnd) map["windowEnd"] = *windowEnd;
  return map;
}

// ---- Camera album and reconcile ---------------------------------------------------

CameraAlbumState CameraAlbumState::fromStored(const SyncJson& value) {
  CameraAlbumState state;
  if (!value.is_object()) return state;
  state.known = isTrue(value, "known");
  state.markedId = safeId(value, "markedId");
  state.wantedId = safeId(value, "wantedId");
  state.refusedId = safeId(value, "refusedId");
  // Entries are judged one by one: those that are no text or that isSafeSyncId refuses are
  // skipped, the rest keep their order, and duplicates stay.
  if (const SyncJson* question = find(value, "question"); question != nullptr && question->is_array())
    for (const auto& entry : *question)
      if (entry.is_string() && isSafeSyncId(entry.get<std::string>()))
        state.questionIds.push_back(entry.get<std::string>());
  state.asked = isTrue(value, "asked");
  state.linkTargetId = safeId(value, "linkTargetId");
  // Does not go through safeId because an empty answer is a value of its own, distinct from no
  // answer. Other texts must pass isSafeSyncId, or the answer stays unset.
  if (const auto answer = text(value, "answer"); answer && (answer->empty() || isSafeSyncId(*answer)))
    state.answer = *answer;
  state.appliedMarkedId = safeId(value, "appliedMarkedId");
  return state;
}

// Writes just what is set, so a state with nothing set becomes an empty map, which reads back with
// its flags false and its ids none.
SyncJson CameraAlbumState::toJson() const {
  SyncJson map = SyncJson::object();
  if (known) map["known"] = true;
  if (markedId) map["markedId"] = *markedId;
  if (wantedId) map["wantedId"] = *wantedId;
  if (refusedId) map["refusedId"] = *refusedId;
  if (!questionIds.empty()) map["question"] = questionIds;
  if (asked) map["asked"] = true;
  if (linkTargetId) map["linkTargetId"] = *linkTargetId;
  // Tests presence and not content, so an empty answer is stored too and survives the next read.
  if (answer) map["answer"] = *answer;
  if (appliedMarkedId) map["appliedMarkedId"] = *appliedMarkedId;
  return map;
}

ReconcileState ReconcileState::fromStored(const SyncJson& value) {
  ReconcileState state;
  if (!value.is_object()) return state;
  state.active = isTrue(value, "active");
  // A damaged counter falls back to 0 without affecting the other fields; the same holds for both
  // streaks.
  state.pages = syncjson::smallInteger(value, "pages").value_or(0);
  state.reason = text(value, "reason");
  state.startedAt = syncjson::time(value, "startedAt");
  state.serverDigest = text(value, "serverDigest");
  state.deviceDigest = text(value, "deviceDigest");
  state.streak = syncjson::smallInteger(value, "streak").value_or(0);
  state.verifiedAt = syncjson::time(value, "verifiedAt");
  const SyncJson* clean = find(value, "clean");
  // Works the other way round from isTrue: a stored false alone clears the flag. A missing key or
  // another type, even the number 0, reads as true.
  state.clean = !(clean != nullptr && clean->is_boolean() && !clean->get<bool>());
  state.uncleanStreak = syncjson::smallInteger(value, "uncleanStreak").value_or(0);
  state.interrupted = isTrue(value, "interrupted");
  return state;
}

SyncJson ReconcileState::toJson() const {
  SyncJson map = SyncJson::object();
  map["active"] = active;
  map["pages"] = pages;
  if (reason) map["reason"] = *reason;
  if (startedAt) map["startedAt"] = formatSyncTime(*startedAt);
  if (serverDigest) map["serverDigest"] = *serverDigest;
  if (deviceDigest) map["deviceDigest"] = *deviceDigest;
  map["streak"] = streak;
  if (verifiedAt) map["verifiedAt"] = formatSyncTime(*verifiedAt);
  // Mirrors the reader's default of true: the key is written when false, and leaving it out means
  // true. Writing this flag like "interrupted" would lose a false on the next read.
  if (!clean) map["clean"] = false;
  if (uncleanStreak != 0) map["uncleanStreak"] = uncleanStreak;
  if (interrupted) map["interrupted"] = true;
  return map;
}

}  // namespace lumarex
