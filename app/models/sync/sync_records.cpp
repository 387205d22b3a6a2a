/*
 * Reads back the bar-separated texts in sync records, builds changed copies and judges stored
 * moments. Signatures and fingerprints put free text first, so their readers split at every bar
 * and count parts from the end. The copyWith methods start from a full copy and treat an absent
 * change as "keep". The time checks subtract in 128 bits and stop believing a stamp too far in the
 * future, so a clock that was set back cannot hold up work.
 */
#include "models/sync/sync_records.hpp"

#include <algorithm>
#include <charconv>

#include "models/record_time.hpp"

namespace lumarex {

namespace {

// The "|"-separated parts of a text, empty parts kept.
std::vector<std::string_view> barParts(std::string_view text) {
  // The parts are views into `text` and are valid only while its owner lives unchanged. There is
  // always at least one: an empty text gives one empty part, and "a|" gives "a" and "".
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

}  // namespace

bool isSafeSyncId(std::string_view id) {
  if (id.empty() || id.size() > 120) return false;
  for (const char ch : id) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string formatSyncTime(SyncTime time) {
  return formatIsoTime(RecordTime::inUtc(time));
}

std::optional<SyncTime> parseSyncTime(std::string_view text) {
  const auto parsed = parseIsoTime(text);
  if (!parsed) return std::nullopt;
  return parsed->moment;
}

std::optional<std::int64_t> SyncMediaRecord::fingerprintSize() const {
  const auto parts = barParts(fingerprint);
  if (parts.size() < 3) return std::nullopt;
  // Counted from the end because a path may hold bars: "a|b.jpg|2048|1700" has four parts and
  // gives 2048. The special fingerprints have no bar and stop at the check above.
  const std::string_view size = parts[parts.size() - 2];
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
  // from_chars stops at the first character it cannot use, so "20x" is caught only by the end
  // check; a number beyond 64 bits sets the error.
  if (error != std::errc() || end != size.data() + size.size() || size.empty()) return std::nullopt;
  return value;
}

SyncMediaRecord SyncMediaRecord::copyWith(const Changes& changes) const {
  SyncMediaRecord copy = *this;
  if (changes.albumId) copy.albumId = *changes.albumId;
  if (changes.checksumSha256) copy.checksumSha256 = changes.checksumSha256;
  if (changes.fingerprint) {
    // Compared with this record's own fingerprint, so passing the same one again keeps the local
    // checksum.
    if (*changes.fingerprint != fingerprint) copy.localChecksum.reset();
    copy.fingerprint = *changes.fingerprint;
  }
  if (changes.localPath) copy.localPath = *changes.localPath;
  if (changes.remoteUpdatedAt) copy.remoteUpdatedAt = *changes.remoteUpdatedAt;
  return copy;
}

std::string SyncAlbumRecord::signatureOf(std::string_view title, bool isPinned, bool isFavorite) {
  std::string out(title);
  out += isPinned ? "|true" : "|false";
  out += isFavorite ? "|true" : "|false";
  return out;
}

std::string SyncAlbumRecord::signatureForManifestItem(const SyncAlbumManifestItem& row) {
  return signatureOf(row.title, row.isPinned, row.isFavorite);
}

std::optional<bool> SyncAlbumRecord::pinnedOfSignature(std::string_view signature) {
  const auto parts = barParts(signature);
  if (parts.size() < 3) return std::nullopt;
  // The favourite part is not looked at, so "A|true|x" gives true here while fields() gives none.
  const std::string_view pinned = parts[parts.size() - 2];
  if (pinned == "true") return true;
  if (pinned == "false") return false;
  return std::nullopt;
}

std::optional<SyncAlbumRecord::Fields> SyncAlbumRecord::fields() const {
  const auto parts = barParts(signature);
  if (parts.size() < 3) return std::nullopt;
  const auto flagOf = [](std::string_view text) -> std::optional<bool> {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
  };
  const auto pinned = flagOf(parts[parts.size() - 2]);
  const auto favorite = flagOf(parts.back());
  if (!pinned || !favorite) return std::nullopt;
  // The title is everything before the last two bars.
  const std::size_t titleLength = signature.size() - parts.back().size() - parts[parts.size() - 2].size() - 2;
  // For "Trip|2024|true|false" the length is 20 - 5 - 4 - 2 = 9, which leaves "Trip|2024". Having
  // three parts guarantees two bars, so the subtraction cannot wrap below zero.
  return Fields{signature.substr(0, titleLength), *pinned, *favorite};
}

CameraAlbumState CameraAlbumState::copyWith(const Changes& changes) const {
  CameraAlbumState copy = *this;
  if (changes.answer) copy.answer = changes.answer;
  if (changes.appliedMarkedId) copy.appliedMarkedId = changes.appliedMarkedId;
  if (changes.asked) copy.asked = *changes.asked;
  if (changes.known) copy.known = *changes.known;
  if (changes.linkTargetId) copy.linkTargetId = changes.linkTargetId;
  if (changes.markedId) copy.markedId = changes.markedId;
  if (changes.questionIds) copy.questionIds = *changes.questionIds;
  if (changes.refusedId) copy.refusedId = changes.refusedId;
  if (changes.wantedId) copy.wantedId = changes.wantedId;
  // These resets must stay after the assignments, or a value given together with its clear flag
  // would survive. appliedMarkedId has no flag, so a copy can replace it but not empty it.
  if (changes.clearAnswer) copy.answer.reset();
  if (changes.clearLinkTarget) copy.linkTargetId.reset();
  if (changes.clearMarked) copy.markedId.reset();
  if (changes.clearRefused) copy.refusedId.reset();
  if (changes.clearWanted) copy.wantedId.reset();
  return copy;
}

CameraAlbumState CameraAlbumState::withoutQuestion() const {
  CameraAlbumState copy = *this;
  // questionOpen() looks at this list alone, so emptying it closes the question.
  copy.questionIds.clear();
  copy.asked = false;
  copy.answer.reset();
  return copy;
}

ReconcileState ReconcileState::copyWith(const Changes& changes) const {
  ReconcileState copy = *this;
  if (changes.active) copy.active = *changes.active;
  if (changes.clean) copy.clean = *changes.clean;
  if (changes.interrupted) copy.interrupted = *changes.interrupted;
  if (changes.pages) copy.pages = *changes.pages;
  if (changes.reason) copy.reason = changes.reason;
  if (changes.startedAt) copy.startedAt = changes.startedAt;
  if (changes.streak) copy.streak = *changes.streak;
  if (changes.uncleanStreak) copy.uncleanStreak = *changes.uncleanStreak;
  if (changes.verifiedAt) copy.verifiedAt = changes.verifiedAt;
  if (changes.clearDigests) {
    copy.serverDigest.reset();
    copy.deviceDigest.reset();
  }
  return copy;
}

std::optional<SyncTime> ReconcileState::pastOrNull(std::optional<SyncTime> time, SyncTime now) {
  if (!time) return std::nullopt;
  if (*time > now) {
    const __int128 ahead =
        static_cast<__int128>(time->time_since_epoch().count()) - static_cast<__int128>(now.time_since_epoch().count());
    // A time up to and including 300 s ahead is returned as it is, not pulled back to `now`.
    if (ahead > std::chrono::duration_cast<std::chrono::microseconds>(kBackoffSlack).count()) return std::nullopt;
  }
  return time;
}

std::optional<SyncTime> ReconcileState::lastCheckedAsOf(SyncTime now) const {
  // Both stamps are filtered before the comparison; otherwise one from far in the future would win
  // over a believable one.
  const auto started = startedAsOf(now);
  const auto verified = verifiedAsOf(now);
  if (started && verified) return std::max(*started, *verified);
  return started ? started : verified;
}

bool backoffOver(std::optional<SyncTime> notBefore, SyncTime now, std::chrono::microseconds cap) {
  if (!notBefore || *notBefore <= now) return true;
  // In 128 bits: the two times may lie at opposite ends of their range.
  const __int128 ahead = static_cast<__int128>(notBefore->time_since_epoch().count()) -
                         static_cast<__int128>(now.time_since_epoch().count());
  const __int128 limit =
      static_cast<__int128>(cap.count()) + std::chrono::duration_cast<std::chrono::microseconds>(kBackoffSlack).count();
  // With a 6-hour cap the limit is 21,600 + 300 = 21,900 s: a time exactly that far ahead still
  // waits, one beyond it counts as over.
  return ahead > limit;
}

bool OwedDownload::dueAt(SyncTime now) const {
  // The cap has to match the wait that was set: a 7-day wait judged against 6 hours would look
  // impossible and be due at once.
  const std::chrono::microseconds cap =
      parked() ? std::chrono::microseconds(kParkedBackoffCap) : std::chrono::microseconds(kOwedBackoffCap);
  return backoffOver(notBefore, now, cap);
}

}  // namespace lumarex
