/*
 * Chooses the cover file of an album and keeps the record that lets the next choice read as few
 * capture dates as possible. The main path takes the folder's candidates and the stored record,
 * reads dates only where the sort needs them and the record does not cover them, then picks the
 * first file in album order. When dates cannot be read, it still picks a cover but returns a
 * record that makes the next run try again. Separate helpers build such a record from a finished
 * listing, decide whether it is worth reporting, and match a cover to the remote catalogue.
 */
#include "models/album_cover_choice.hpp"

#include <algorithm>
#include <chrono>

#include "core/utf16.hpp"
#include "media/library/media_paths.hpp"
#include "models/media_kinds.hpp"
#include "models/media_order.hpp"

namespace lumarex {

namespace {

using Moment = localtime::Moment;
using Candidates = std::vector<AlbumCoverCandidate>;

// Rounds down, also before 1970: half a millisecond before the epoch gives -1, not 0.
std::int64_t millisOf(Moment moment) {
  return std::chrono::floor<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

// `path` below `folder` ("a/b.jpg"), or none when it does not lie strictly
// inside it.
std::optional<std::string> relativeInside(const std::string& folder, const std::string& path) {
  const std::string root = normalizePath(folder);
  const std::string file = normalizePath(path);
  if (!isStrictlyInside(root, file)) return std::nullopt;
  // Skips the folder and its slash: for "/p/a" and "/p/a/b/c.jpg" it cuts 5 characters and leaves
  // "b/c.jpg". The root folder is its own slash, so only 1 is cut there.
  return file.substr(root == "/" ? 1 : root.size() + 1);
}

const AlbumCoverCandidate* candidateAt(const Candidates& candidates, const std::string& folder,
                                       const std::string& relativePath) {
  const std::string joined = normalizePath(folder + "/" + relativePath);
  const std::string_view name = pathBaseName(joined);
  for (const auto& candidate : candidates) {
    // The base name is compared first, so paths are normalized only for candidates that can match.
    // The pointer returned refers into `candidates` and is valid only while that list is
    // unchanged.
    if (candidate.fileName == name && normalizePath(candidate.path) == joined) return &candidate;
  }
  return nullptr;
}

// `pool` must not be empty, since the result is dereferenced unchecked. The callers guarantee it:
// empty candidates return early, and each narrower pool holds at least one file.
AlbumCoverCandidate firstOf(const Candidates& pool, const AlbumAutoCover& stored) {
  return *firstInAlbumOrder(pool, stored.sortDirection, stored.sortField);
}

// Keeps the sort choice of the stored record and takes the count and the covered time from the
// caller, who lowers or drops them when dates are still unread.
AlbumCoverPick recordFor(const AlbumCoverCandidate& pick, const std::string& folder, const AlbumAutoCover& stored,
                         std::int64_t itemCount, std::optional<std::int64_t> validThrough) {
  AlbumAutoCover record;
  // A pick outside the folder is recorded by its bare file name.
  record.relativePath = relativeInside(folder, pick.path).value_or(pick.fileName);
  if (pick.takenAt) record.takenAtMs = millisOf(*pick.takenAt);
  record.sortField = stored.sortField;
  record.sortDirection = stored.sortDirection;
  record.validThroughMs = validThrough;
  record.itemCount = itemCount;
  return AlbumCoverPick{pick.path, std::move(record)};
}

// The candidates with their capture dates read, or none when there are too
// many to read now, no reader, or the reading failed.
Task<std::optional<Candidates>> dated(Candidates list, const ReadCoverCaptureDates& read) {
  if (list.size() > kMaxCoverDatesRead || !read) co_return std::nullopt;
  auto dates = co_await read(list);
  if (!dates) co_return std::nullopt;
  for (auto& candidate : list) {
    auto found = dates->find(candidate.path);
    // A file missing from the answer becomes settled without a date, just like one the reader
    // found no date for.
    candidate = candidate.withTakenAt(found == dates->end() ? std::nullopt : found->second);
  }
  co_return list;
}

bool isDateField(AlbumMediaSortField field) {
  return field == AlbumMediaSortField::dateTakenThenModified || field == AlbumMediaSortField::dateTaken;
}

}  // namespace

Task<std::optional<AlbumCoverPick>> pickAlbumCover(Candidates candidates, std::optional<AlbumAutoCover> stored,
                                                   std::optional<std::string> directoryPath,
                                                   std::optional<std::string> scanCoverPath,
                                                   ReadCoverCaptureDates readCaptureDates) {
  if (candidates.empty()) co_return std::nullopt;
  // Without a record or a folder there is no sort choice to follow and nothing to make paths
  // relative to. The cover found by the scan wins, then the default order; neither case returns a
  // record.
  if (!stored || !directoryPath || directoryPath->empty()) {
    if (scanCoverPath && !scanCoverPath->empty()) co_return AlbumCoverPick{*scanCoverPath, std::nullopt};
    auto first = *firstInAlbumOrder(candidates, SortDirection::descending, AlbumMediaSortField::dateTakenThenModified);
    co_return AlbumCoverPick{first.path, std::nullopt};
  }
  const AlbumAutoCover& record = *stored;
  const std::string& folder = *directoryPath;
  std::int64_t newest = 0;
  for (const auto& candidate : candidates) newest = std::max(newest, millisOf(candidate.modifiedAt));
  // Never goes below the stored time, so deleting the newest file does not move the mark back.
  const std::int64_t validThrough = std::max(record.validThroughMs.value_or(0), newest);
  const auto count = static_cast<std::int64_t>(candidates.size());

  // Other sort fields do not depend on capture dates, so nothing is read and the record covers the
  // whole folder at once.
  if (!isDateField(record.sortField))
    co_return recordFor(firstOf(candidates, record), folder, record, count, validThrough);

  const AlbumCoverCandidate* storedCover = candidateAt(candidates, folder, record.relativePath);
  // With no covered time or with the old cover gone, the record gives no starting point: all
  // candidates are weighed again, and dates are read for those not yet settled.
  if (!record.validThroughMs || !storedCover) {
    Candidates settled;
    Candidates pending;
    for (const auto& candidate : candidates) (candidate.takenAtSettled ? settled : pending).push_back(candidate);
    Candidates pool = candidates;
    if (!pending.empty()) {
      auto read = co_await dated(std::move(pending), readCaptureDates);
      // The pick is made from the dates known so far. Leaving the covered time empty sends the
      // next run through this full branch again.
      if (!read) co_return recordFor(firstOf(candidates, record), folder, record, count, std::nullopt);
      pool = std::move(settled);
      pool.insert(pool.end(), read->begin(), read->end());
    }
    co_return recordFor(firstOf(pool, record), folder, record, count, validThrough);
  }

  const std::int64_t known = *record.validThroughMs;
  // The old cover stands for all files already weighed: it beat them, so only new ones need to
  // compete. Its date comes from the record and is not read again.
  Candidates pool{storedCover->withTakenAt(record.takenAt())};
  Candidates pending;
  Candidates changed;
  std::int64_t old = 0;
  for (const auto& candidate : candidates) {
    // A time equal to the mark counts as old, because the mark is the newest time already taken
    // into account.
    const bool isOld = millisOf(candidate.modifiedAt) <= known;
    // Counted before the stored cover is skipped, as `record.itemCount` includes the cover too.
    if (isOld) ++old;
    // Compares addresses, so the loop must go over `candidates` by reference and the list must not
    // be copied or changed since the lookup.
    if (&candidate == storedCover) continue;
    if (candidate.takenAtSettled) {
      pool.push_back(candidate);
    } else {
      pending.push_back(candidate);
      if (!isOld) changed.push_back(candidate);
    }
  }
  // Files with old times that appeared since the record was made were never
  // weighed: read them all.
  Candidates toDate = old > record.itemCount ? std::move(pending) : std::move(changed);
  // With a mark of 100 and a count of 3, files timed 50, 60, 90 and 120 give `old` = 3, so only
  // the 120 file may need reading. Add a file timed 70 and `old` is 4, more than 3, so every
  // unsettled file except the cover is read.
  if (!toDate.empty()) {
    auto read = co_await dated(std::move(toDate), readCaptureDates);
    // Keeps the old count and mark, so that the unread files still look new to the next run.
    if (!read) co_return recordFor(firstOf(pool, record), folder, record, record.itemCount, record.validThroughMs);
    pool.insert(pool.end(), read->begin(), read->end());
  }
  co_return recordFor(firstOf(pool, record), folder, record, count, validThrough);
}

namespace {

// Shared by both overloads below; the list type needs only iteration and size().
template <typename List>
std::optional<AlbumAutoCover> autoCoverFromListing(SortDirection sortDirection,
                                                   const std::optional<std::string>& directoryPath,
                                                   AlbumMediaSortField sortField, const AlbumMediaItem& cover,
                                                   const List& items) {
  if (!directoryPath || directoryPath->empty()) return std::nullopt;
  auto relative = relativeInside(*directoryPath, cover.path);
  // A cover outside the folder gives no record, whereas recordFor falls back to the file name.
  if (!relative) return std::nullopt;
  AlbumAutoCover record;
  record.relativePath = std::move(*relative);
  if (cover.takenAt) record.takenAtMs = millisOf(*cover.takenAt);
  record.sortField = sortField;
  record.sortDirection = sortDirection;
  // Starts at zero, so an empty listing, or one with only files from before 1970, is recorded as
  // covered through 0.
  std::int64_t newest = 0;
  for (const auto& item : items) newest = std::max(newest, millisOf(item.modifiedAt));
  record.validThroughMs = newest;
  record.itemCount = static_cast<std::int64_t>(items.size());
  return record;
}

}  // namespace

std::optional<AlbumAutoCover> albumAutoCoverFromListing(SortDirection sortDirection,
                                                        const std::optional<std::string>& directoryPath,
                                                        AlbumMediaSortField sortField, const AlbumMediaItem& cover,
                                                        const std::vector<AlbumMediaItem>& items) {
  return autoCoverFromListing(sortDirection, directoryPath, sortField, cover, items);
}

std::optional<AlbumAutoCover> albumAutoCoverFromListing(SortDirection sortDirection,
                                                        const std::optional<std::string>& directoryPath,
                                                        AlbumMediaSortField sortField, const AlbumMediaItem& cover,
                                                        const MediaItemOrder& items) {
  return autoCoverFromListing(sortDirection, directoryPath, sortField, cover, items);
}

// A report is due when nothing is stored, the choice differs, the stored record has no covered
// time, or the listing saw a newer file. With the same choice stored through 100, a fresh 120 is
// reported and a fresh 100 is not.
bool albumAutoCoverNeedsReport(const std::optional<AlbumAutoCover>& stored, const AlbumAutoCover& fresh) {
  if (!stored || !fresh.sameChoiceAs(*stored) || !stored->validThroughMs) return true;
  return *stored->validThroughMs < fresh.validThroughMs.value_or(0);
}

// Tries three sources from the most to the least specific: the id in the preview path, the
// preview's file name within this album, then the catalogue's own cover for the album.
std::optional<std::string> albumCoverRemoteId(const Album& album, const RemoteLibraryCatalogue& catalogue) {
  if (catalogue.empty()) return std::nullopt;
  if (album.previewPath && !album.previewPath->empty()) {
    const std::string& preview = *album.previewPath;
    std::vector<std::string_view> segments;
    std::string_view rest = preview;
    while (!rest.empty()) {
      const auto slash = rest.find('/');
      auto segment = rest.substr(0, slash);
      // Empty segments are dropped, so leading, doubled or trailing slashes do not shift the
      // positions.
      if (!segment.empty()) segments.push_back(segment);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    auto remote = std::find(segments.rbegin(), segments.rend(), std::string_view(".remote"));
    // The search runs backwards, so the last ".remote" folder counts, and the element before it in
    // reverse order is the segment that follows it in the path: "/a/.remote/x1/b.jpg" gives "x1".
    // A path that ends in ".remote" has no such segment and is excluded here.
    if (remote != segments.rend() && remote != segments.rbegin()) {
      if (const auto* entry = catalogue.entryFor(std::string(*std::prev(remote)))) return entry->clientMediaId;
    }
    // Also reached when the id taken from the path is not in the catalogue. Both names are
    // lowercased, so "IMG.JPG" matches "img.jpg".
    const std::string name = utf16::toLower(pathBaseName(preview));
    for (const auto* entry : catalogue.entries()) {
      if (entry->clientAlbumId == album.id && utf16::toLower(entry->fileName) == name) return entry->clientMediaId;
    }
  }
  if (const auto* cover = catalogue.coverFor(album.id)) return cover->clientMediaId;
  return std::nullopt;
}

}  // namespace lumarex
