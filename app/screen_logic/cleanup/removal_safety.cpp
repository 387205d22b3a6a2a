/*
 * Decides which copies may go to the trash, in two stages. First, safeToRemove compares listing
 * identities, so that a kept file is not removed through another listing. Later, planRemovals
 * pairs each copy with its keeper, and recheckBeforeMoving compares the stamps from listing time
 * with fresh ones from stampsOf. A missing stamp counts as a change, so a doubtful copy stays
 * where it is.
 */
#include "screen_logic/cleanup/removal_safety.hpp"

#include <sys/stat.h>

#include <set>

namespace lumarex::cleanup {

std::vector<AlbumMediaItem> safeToRemove(const std::vector<ListedFile>& candidates,
                                         const std::vector<ListingIdentity>& keepers) {
  std::set<std::string> taken;
  for (const auto& keeper : keepers) taken.insert(keeper.key);
  std::vector<AlbumMediaItem> out;
  for (const auto& candidate : candidates) {
    // Skipped before its key is taken, so a link or pathless listing cannot block a later
    // candidate with the same key.
    if (candidate.identity.symbolicLink || candidate.item.path.empty()) continue;
    // The insert fails for a key held by a keeper or an earlier candidate: with keeper k1,
    // candidates k1, k2, k2 yield just the first k2.
    if (!taken.insert(candidate.identity.key).second) continue;
    out.push_back(candidate.item);
  }
  return out;
}

std::vector<ListedFile> identifyListings(const std::vector<AlbumMediaItem>& items) {
  std::vector<ListedFile> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back({item, listingIdentity(item)});
  return out;
}

std::vector<ListingIdentity> identitiesOf(const std::vector<AlbumMediaItem>& items) {
  std::vector<ListingIdentity> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(listingIdentity(item));
  return out;
}

std::optional<FileStamp> stampOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is stamped as itself and is not regular,
  // which copyUnchanged rejects.
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.sizeBytes = static_cast<std::int64_t>(st.st_size);
  // The seconds are widened to 64 bits before multiplying; 3 s and 5 ns become 3,000,000,005.
  stamp.modifiedNanoseconds =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  stamp.regular = S_ISREG(st.st_mode);
  return stamp;
}

FileStamps stampsOf(const std::vector<AlbumMediaItem>& items) {
  FileStamps out;
  for (const auto& item : items) {
    if (auto stamp = stampOf(item.path)) out.emplace(item.id, *stamp);
  }
  return out;
}

namespace {

const FileStamp* find(const FileStamps& stamps, const std::string& id) {
  const auto found = stamps.find(id);
  return found == stamps.end() ? nullptr : &found->second;
}

// Looser than copyUnchanged: the modification time is not compared, so a keeper that was merely
// touched still holds.
bool keeperUnchanged(const AlbumMediaItem& keeper, const FileStamps& listed, const FileStamps& now) {
  const auto* before = find(listed, keeper.id);
  const auto* after = find(now, keeper.id);
  return before != nullptr && after != nullptr && after->device == before->device && after->inode == before->inode &&
         after->sizeBytes == before->sizeBytes && after->sizeBytes == keeper.sizeBytes;
}

bool copyUnchanged(const AlbumMediaItem& copy, const FileStamps& listed, const FileStamps& now) {
  const auto* before = find(listed, copy.id);
  const auto* after = find(now, copy.id);
  return before != nullptr && after != nullptr && after->regular && *after == *before &&
         after->sizeBytes == copy.sizeBytes;
}

}  // namespace

RemovalCheck recheckBeforeMoving(const std::vector<PlannedRemoval>& planned, const FileStamps& listed,
                                 const FileStamps& now) {
  RemovalCheck check;
  for (const auto& removal : planned) {
    // Without a keeper, the copy's own stamps decide alone.
    const bool keeperHolds = !removal.keeper || keeperUnchanged(*removal.keeper, listed, now);
    if (keeperHolds && copyUnchanged(removal.copy, listed, now)) {
      check.toMove.push_back(removal.copy);
    } else {
      check.changed.push_back(removal.copy);
    }
  }
  return check;
}

std::vector<PlannedRemoval> planRemovals(const std::vector<AlbumMediaItem>& toRemove,
                                         const std::vector<SimilarMediaGroup>& groups) {
  std::vector<PlannedRemoval> planned;
  planned.reserve(toRemove.size());
  for (const auto& copy : toRemove) {
    PlannedRemoval removal{copy, std::nullopt};
    for (const auto& group : groups) {
      // A group the copy leads gives it no keeper, but the search goes on: with {A, B} and {B, C},
      // B is paired with A, C with B, and A with none.
      if (group.items.empty() || group.items.front().id == copy.id) continue;
      for (std::size_t i = 1; i < group.items.size() && !removal.keeper; ++i) {
        if (group.items[i].id == copy.id) removal.keeper = group.items.front();
      }
      if (removal.keeper) break;
    }
    planned.push_back(std::move(removal));
  }
  return planned;
}

}  // namespace lumarex::cleanup
