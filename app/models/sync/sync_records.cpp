#include "models/sync/sync_records.hpp"

#include <charconv>

#include "models/record_time.hpp"

namespace lumarex {

namespace {

// The "|"-separated parts of a text, empty parts kept.
std::vector<std::string_view> barParts(std::string_view text) {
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
  const std::string_view size = parts[parts.size() - 2];
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
  if (error != std::errc() || end != size.data() + size.size() || size.empty()) return std::nullopt;
  return value;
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
  const std::string_view pinned = parts[parts.size() - 2];
  if (pinned == "true") return true;
  if (pinned == "false") return false;
  return std::nullopt;
}

bool backoffOver(std::optional<SyncTime> notBefore, SyncTime now, std::chrono::microseconds cap) {
  if (!notBefore || *notBefore <= now) return true;
  // In 128 bits: the two times may lie at opposite ends of their range.
  const __int128 ahead = static_cast<__int128>(notBefore->time_since_epoch().count()) -
                         static_cast<__int128>(now.time_since_epoch().count());
  const __int128 limit =
      static_cast<__int128>(cap.count()) + std::chrono::duration_cast<std::chrono::microseconds>(kBackoffSlack).count();
  return ahead > limit;
}

bool OwedDownload::dueAt(SyncTime now) const {
  const std::chrono::microseconds cap =
      parked() ? std::chrono::microseconds(kParkedBackoffCap) : std::chrono::microseconds(kOwedBackoffCap);
  return backoffOver(notBefore, now, cap);
}

}  // namespace lumarex
