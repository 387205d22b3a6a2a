#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "models/album_share_role.hpp"

// The records the sync engine keeps: what it knows of every synced file and
// album and every part of sync work still owed. Plain immutable values. Times
// are moments to the microsecond; the stored form writes them with
// formatIsoTime(RecordTime::inUtc(...)) (milliseconds, the microseconds only
// when not zero, "Z"), and a stored time that parseIsoTime does not accept
// reads as none. The stored maps, their keys and read defaults are shown by
// the fixtures in tests/data/sync_state/.
//
// Every record writes its stored map with `toJson`. Readers that must not
// fail take what they can and give defaults; the manifest rows' readers and
// the readers of records whose required texts are missing throw
// SyncRecordReadError. Readers that need "now" for an absent time take it.
namespace lumarex {

using SyncTime = localtime::Moment;
using SyncJson = nlohmann::ordered_json;

// A stored or received value that does not have the form its reader needs.
class SyncRecordReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A sync id: 1 to 120 of A-Z, a-z, 0-9, "_" and "-".
bool isSafeSyncId(std::string_view id);

// The stored form of a time: UTC, milliseconds, the microseconds only when
// not zero, and "Z" ("2026-03-15T18:00:00.250Z").
std::string formatSyncTime(SyncTime time);
// A stored time back; a text with a zone or without one (local time). None
// for anything parseIsoTime does not accept, also a time beyond the range of
// stored times; never throws.
std::optional<SyncTime> parseSyncTime(std::string_view text);

// The placeholder fingerprint of a record whose file must still be uploaded
// under its id, and the one a record gets after the media-location access
// came back (it never equals a real fingerprint, so the file is looked at
// again).
inline constexpr std::string_view kPendingUploadFingerprint = "pending-upload";
inline constexpr std::string_view kLocationRedactedFingerprint = "location-redacted";

// Stored as "local" / "remote"; anything but "remote" reads as `local`.
enum class SyncMediaOrigin { local, remote };
// Stored as "missing" / "conflict"; anything but "conflict" reads as `missing`.
enum class OwedKind { missing, conflict };
// Stored by the value's name; any other name reads as `hiddenAlbum`.
enum class ExcludedReason { unsafeId, noAlbum, hiddenAlbum, albumMissing, unlistableName };
std::string_view excludedReasonName(ExcludedReason reason);

// One media row of the service's manifest, stored in the form the service
// sends it (every key always present, absent times as null).
struct SyncMediaManifestItem {
  std::string clientMediaId;
  std::optional<std::string> clientAlbumId;
  std::string originalFilename;
  std::string mediaKind;
  std::string mimeType;
  std::int64_t sizeBytes = 0;
  std::optional<std::string> checksumSha256;
  std::optional<std::string> quickHash;
  std::optional<SyncTime> clientUpdatedAt;
  std::optional<SyncTime> deletedAt;
  SyncTime updatedAt{};
  bool needsReupload = false;

  // Absent or null keys give their defaults ("asset", "image",
  // "application/octet-stream", updated `now`); a present value of another
  // type, or an id that is not a text, throws.
  static SyncMediaManifestItem fromJson(const SyncJson& map, SyncTime now);
  // All twelve keys, absent values as null, times in UTC.
  SyncJson toJson() const;

  bool operator==(const SyncMediaManifestItem&) const = default;
};

// One album row of the service's manifest.
struct SyncAlbumManifestItem {
  std::string clientAlbumId;
  std::string title;
  bool isPinned = false;
  bool isFavorite = false;
  bool shared = false;
  std::optional<AlbumShareRole> sharedRole;
  bool canEditMedia = true;
  bool canManageShare = true;
  std::optional<SyncTime> clientUpdatedAt;
  std::optional<SyncTime> deletedAt;
  SyncTime updatedAt{};
  std::optional<std::string> deviceFolder;

  // As the media row: absent or null gives the default (title "Album");
  // "sharedRole" names a role or gives none; "deviceFolder" is kept only
  // when it is exactly the text "camera".
  static SyncAlbumManifestItem fromJson(const SyncJson& map, SyncTime now);
  SyncJson toJson() const;

  bool operator==(const SyncAlbumManifestItem&) const = default;
};

// One local file the engine tracks, keyed by its media id ("m:" and the id).
struct SyncMediaRecord {
  std::string clientMediaId;
  std::string albumId;
  std::string localPath;
  // Relative path (else file name), "|", size, "|", modification time in
  // whole milliseconds; or one of the two special values above.
  std::string fingerprint;
  // The service's update time when last seen, held in UTC; the epoch on a
  // placeholder that never reached the service.
  SyncTime remoteUpdatedAt{};
  SyncMediaOrigin origin = SyncMediaOrigin::local;
  std::optional<std::string> checksumSha256;
  std::optional<std::string> localChecksum;

  // An upload placeholder: reserves the id for a file not uploaded yet.
  bool isUploadPlaceholder() const { return fingerprint == kPendingUploadFingerprint && remoteUpdatedAt == SyncTime{}; }
  // The size the fingerprint names (its next-to-last "|" part, when it has
  // at least three), or none.
  std::optional<std::int64_t> fingerprintSize() const;

  // The fields a copy may change; the id and origin never change. A new
  // fingerprint that differs drops the local checksum.
  struct Changes {
    std::optional<std::string> albumId;
    std::optional<std::string> checksumSha256;
    std::optional<std::string> fingerprint;
    std::optional<std::string> localPath;
    std::optional<SyncTime> remoteUpdatedAt;
  };
  SyncMediaRecord copyWith(const Changes& changes) const;

  // Throws unless "clientMediaId", "albumId" and "localPath" are texts; an
  // absent or unparsable remote time gives `now`.
  static SyncMediaRecord fromJson(const SyncJson& map, SyncTime now);
  SyncJson toJson() const;

  bool operator==(const SyncMediaRecord&) const = default;
};

// What the engine last agreed with the service about one album, keyed by
// album id (all of them under "albumRecords").
struct SyncAlbumRecord {
  SyncTime updatedAt{};  // UTC
  // Title, "|", pinned flag, "|", favourite flag ("true" / "false").
  std::string signature;
  std::optional<SyncTime> serverClientUpdatedAt;  // UTC

  static std::string signatureOf(std::string_view title, bool isPinned, bool isFavorite);
  static std::string signatureForManifestItem(const SyncAlbumManifestItem& row);
  // The pinned flag of a signature. Titles may hold "|", so the flags are
  // always the last two parts: the pinned flag is the next-to-last one.
  // "true" / "false" give the flag; fewer than three parts or another text
  // give none.
  static std::optional<bool> pinnedOfSignature(std::string_view signature);

  // The signature read back: everything before the last two parts is the
  // title. None unless both flags read.
  struct Fields {
    std::string title;
    bool isPinned = false;
    bool isFavorite = false;
    bool operator==(const Fields&) const = default;
  };
  std::optional<Fields> fields() const;
  std::optional<bool> isPinned() const { return pinnedOfSignature(signature); }

  // A map, or a text (an older form: the update time alone, empty
  // signature). An absent or unparsable time gives `now`. None for any other
  // value.
  static std::optional<SyncAlbumRecord> fromStored(const SyncJson& value, SyncTime now);
  SyncJson toJson() const;

  bool operator==(const SyncAlbumRecord&) const = default;
};

// A move between albums made here and not yet sent, keyed by media id (all
// of them under "pendingMediaMoves").
struct PendingMediaMove {
  std::string clientMediaId;
  std::string fromAlbumId;
  std::string fromPath;
  std::string toAlbumId;
  std::string toPath;

  // Throws unless the value is a map whose five keys are texts.
  static PendingMediaMove fromStored(const SyncJson& value);
  SyncJson toJson() const;

  bool operator==(const PendingMediaMove&) const = default;
};

// A local file whose copy on the service was deleted but which stays on disk;
// keyed by its path (all of them under "suppressedMedia").
struct SuppressedMediaRecord {
  std::string localPath;
  std::string fingerprint;
  std::string clientMediaId;

  // Throws unless "localPath" and "clientMediaId" are texts.
  static SuppressedMediaRecord fromJson(const SyncJson& map);
  SyncJson toJson() const;

  bool operator==(const SuppressedMediaRecord&) const = default;
};

// Failed attempts from which an owed download is parked: it then waits 7 days
// between attempts instead of at most 6 hours.
inline constexpr int kParkedAfterAttempts = 5;
inline constexpr std::chrono::hours kOwedBackoffCap{6};
inline constexpr std::chrono::days kParkedBackoffCap{7};
// How far a not-before time may lie beyond the cap before it counts as one no
// backoff can have produced (a clock set back): then it is over.
inline constexpr std::chrono::seconds kBackoffSlack{300};

// True when there is no not-before time or it is not after `now`; for one
// after `now`, true only when it lies more than `cap` plus 300 s ahead.
// Never throws, whatever the times.
bool backoffOver(std::optional<SyncTime> notBefore, SyncTime now, std::chrono::microseconds cap);

// The wait after `attempts` failed tries of an owed deletion or download:
// 300 s doubling from the second attempt on, at most 6 hours; 7 days once
// an owed download is parked (`parks` and 5 attempts or more).
std::chrono::seconds owedWaitAfter(int attempts, bool parks);

// A file the device must still fetch ("owed:" and the id).
struct OwedDownload {
  SyncMediaManifestItem item;
  OwedKind kind = OwedKind::missing;
  int attempts = 0;
  std::optional<SyncTime> notBefore;  // UTC

  bool parked() const { return attempts >= kParkedAfterAttempts; }
  // The backoff is over: cap 6 hours below 5 attempts, else 7 days.
  bool dueAt(SyncTime now) const;
  // For a newer row: the row replaces the held one, the kind stays, the
  // attempts restart and the download is due at once.
  OwedDownload withItem(SyncMediaManifestItem row) const;

  // None unless the value is a map with a readable "item".
  static std::optional<OwedDownload> fromStored(const SyncJson& value, SyncTime now);
  SyncJson toJson() const;

  bool operator==(const OwedDownload&) const = default;
};

// A deletion the service reported that is not carried out here yet
// ("owedDeletion:" and the id).
struct OwedDeletion {
  SyncMediaManifestItem item;
  int attempts = 0;
  std::optional<SyncTime> notBefore;  // UTC

  // After one more failed try at `now`: the same row, one attempt more, due
  // after `owedWaitAfter` of the new count.
  OwedDeletion failedAt(SyncTime now) const;

  static std::optional<OwedDeletion> fromStored(const SyncJson& value, SyncTime now);
  SyncJson toJson() const;

  bool operator==(const OwedDeletion&) const = default;
};

// One item to fetch directly, outside the owed queue (all of them under
// "conflictDownloads").
struct DirectDownload {
  SyncMediaManifestItem item;
  bool refetch = false;
  int attempts = 0;

  static std::optional<DirectDownload> fromStored(const SyncJson& value, SyncTime now);
  SyncJson toJson() const;

  bool operator==(const DirectDownload&) const = default;
};

// A manifest row this device does not apply ("excluded:" and the id).
struct ExcludedRow {
  std::string albumId;
  ExcludedReason reason = ExcludedReason::hiddenAlbum;
  std::optional<SyncMediaManifestItem> item;

  // A map; any other value is an older form: the album id as text, reason
  // `hiddenAlbum`, no item. An unreadable item gives none.
  static ExcludedRow fromStored(const SyncJson& value, SyncTime now);
  SyncJson toJson() const;

  bool operator==(const ExcludedRow&) const = default;
};

// A pending check of one item's location metadata, kept from earlier
// versions ("locationCheck:" and the id).
struct LocationCheck {
  SyncTime stamp{};  // UTC
  std::string checksum;
  std::int64_t size = 0;
  std::optional<SyncTime> clientUpdatedAt;  // UTC
  bool repairing = false;

  // None without a readable stamp, a non-empty checksum and an integer size.
  static std::optional<LocationCheck> fromStored(const SyncJson& value);
  SyncJson toJson() const;

  bool operator==(const LocationCheck&) const = default;
};

// The cursor of a backfill walk, kept from earlier versions ("locationBackfill").
struct LocationBackfill {
  bool done = false;
  bool started = false;
  std::optional<std::string> afterUpdatedAt;
  std::optional<std::string> afterId;
  std::optional<std::string> windowEnd;

  bool isEmpty() const { return !done && !started; }
  // Anything but a map gives the empty value.
  static LocationBackfill fromStored(const SyncJson& value);
  // {"done": true}, or "started" and the texts that are set.
  SyncJson toJson() const;
  bool operator==(const LocationBackfill&) const = default;
};

// What the engine knows of the album that holds this device's camera photos
// ("cameraAlbum"; the question's ids are stored under "question").
struct CameraAlbumState {
  bool known = false;
  std::optional<std::string> markedId;
  std::optional<std::string> wantedId;
  std::optional<std::string> refusedId;
  std::vector<std::string> questionIds;
  bool asked = false;
  std::optional<std::string> linkTargetId;
  // An album id, or "" for none of the candidates.
  std::optional<std::string> answer;
  std::optional<std::string> appliedMarkedId;

  bool questionOpen() const { return !questionIds.empty(); }
  bool isEmpty() const { return *this == CameraAlbumState{}; }

  // Given values replace fields; a set clear flag empties its field even
  // when a value is given too.
  struct Changes {
    std::optional<std::string> answer;
    std::optional<std::string> appliedMarkedId;
    std::optional<bool> asked;
    std::optional<bool> known;
    std::optional<std::string> linkTargetId;
    std::optional<std::string> markedId;
    std::optional<std::vector<std::string>> questionIds;
    std::optional<std::string> refusedId;
    std::optional<std::string> wantedId;
    bool clearAnswer = false;
    bool clearLinkTarget = false;
    bool clearMarked = false;
    bool clearRefused = false;
    bool clearWanted = false;
  };
  CameraAlbumState copyWith(const Changes& changes) const;
  // No question, not asked, no answer.
  CameraAlbumState withoutQuestion() const;

  // Anything but a map gives the empty value; ids that are not sync ids read
  // as none; an empty answer stays empty.
  static CameraAlbumState fromStored(const SyncJson& value);
  // Only what is set.
  SyncJson toJson() const;
  bool operator==(const CameraAlbumState&) const = default;
};

// The library reconcile ("reconcile").
struct ReconcileState {
  bool active = false;
  int pages = 0;
  std::optional<std::string> reason;
  std::optional<SyncTime> startedAt;  // UTC
  std::optional<std::string> serverDigest;
  std::optional<std::string> deviceDigest;
  int streak = 0;
  std::optional<SyncTime> verifiedAt;  // UTC
  bool clean = true;
  int uncleanStreak = 0;
  bool interrupted = false;

  bool isEmpty() const { return *this == ReconcileState{}; }

  struct Changes {
    std::optional<bool> active;
    std::optional<bool> clean;
    std::optional<bool> interrupted;
    std::optional<int> pages;
    std::optional<std::string> reason;
    std::optional<SyncTime> startedAt;
    std::optional<int> streak;
    std::optional<int> uncleanStreak;
    std::optional<SyncTime> verifiedAt;
    bool clearDigests = false;
  };
  ReconcileState copyWith(const Changes& changes) const;

  // None for none and for a time more than 300 s after `now` (stamped by a
  // clock since set back); else the time.
  static std::optional<SyncTime> pastOrNull(std::optional<SyncTime> time, SyncTime now);
  std::optional<SyncTime> startedAsOf(SyncTime now) const { return pastOrNull(startedAt, now); }
  std::optional<SyncTime> verifiedAsOf(SyncTime now) const { return pastOrNull(verifiedAt, now); }
  // The later of the two, or the one there is.
  std::optional<SyncTime> lastCheckedAsOf(SyncTime now) const;

  // Anything but a map gives the empty value.
  static ReconcileState fromStored(const SyncJson& value);
  // "active", "pages" and "streak" always; the rest only when set (the
  // caller stores nothing for the empty value).
  SyncJson toJson() const;
  bool operator==(const ReconcileState&) const = default;
};

// One choice of the camera-album question.
struct CameraAlbumCandidate {
  std::string id;
  std::string title;
  std::int64_t itemCount = 0;

  bool operator==(const CameraAlbumCandidate&) const = default;
};

// One syncable file found by the library scan.
struct LocalSyncMediaFile {
  std::string path;
  std::string relativePath;
  std::string fileName;
  std::string albumId;
  std::string mediaKind;  // "image" or "video"
  std::string mimeType;
  std::int64_t sizeBytes = 0;
  SyncTime modifiedAt{};
  std::string fingerprint;

  bool operator==(const LocalSyncMediaFile&) const = default;
};

}  // namespace lumarex
