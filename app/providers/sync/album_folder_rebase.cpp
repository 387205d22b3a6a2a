/*
 * Rewrites the paths held in the engine state when the album folder changes, working on text alone
 * without touching the disk. FolderMove maps single paths, and rebaseAlbumDirectory applies it to
 * each collection in turn.
 */
#include "providers/sync/album_folder_rebase.hpp"

#include <filesystem>
#include <vector>

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

namespace {

// Gives one spelling per path, so prefixes can be compared as text: "/photos/./2024//" becomes
// "/photos/2024". The root keeps its slash. Links are not resolved.
std::string normalised(const std::string& path) {
  std::string out = std::filesystem::path(path).lexically_normal().generic_string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The path under the new folder for a path strictly inside the old one.
class FolderMove {
 public:
  FolderMove(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}

  // Expects from_ normalised. With "/old" to "/new", "/old/2024/x.jpg" loses the prefix "/old/"
  // and becomes "/new/2024/x.jpg". The slash in the prefix keeps "/older/x.jpg" out, and the
  // length check excludes the folder itself. For the root, adding a slash would give "//", which
  // matches nothing.
  std::optional<std::string> moved(const std::string& path) const {
    const std::string normal = normalised(path);
    const std::string prefix = from_ == "/" ? from_ : from_ + "/";
    if (normal.size() <= prefix.size() || !normal.starts_with(prefix)) return std::nullopt;
    return (std::filesystem::path(to_) / normal.substr(prefix.size())).generic_string();
  }
  // A path outside the folder comes back in its original spelling, not normalised.
  std::string movedOrSame(const std::string& path) const { return moved(path).value_or(path); }

 private:
  std::string from_;
  std::string to_;
};

}  // namespace

bool rebaseAlbumDirectory(SyncEngineState& state, const std::optional<std::string>& oldFolder,
                          const std::optional<std::string>& newFolder) {
  if (!oldFolder || !newFolder || oldFolder->empty() || newFolder->empty()) return false;
  const std::string from = normalised(*oldFolder);
  const std::string to = normalised(*newFolder);
  if (from == to) return false;
  const FolderMove move(from, to);
  bool changed = false;

  // Changed copies are collected first, because storing writes into the state whose records are
  // being walked.
  std::vector<SyncMediaRecord> records;
  for (const auto& [id, record] : state.mediaRecords()) {
    if (auto path = move.moved(record.localPath)) {
      SyncMediaRecord::Changes changes;
      changes.localPath = *path;
      records.push_back(record.copyWith(changes));
    }
  }
  for (SyncMediaRecord& record : records) state.storeRecord(std::move(record));
  changed = changed || !records.empty();

  // The path is both key and field, so both change together. A fresh map keeps a moved entry from
  // being met again when the new folder lies inside the old one. If two entries end at one path,
  // the one walked later wins.
  SyncMap<SuppressedMediaRecord> suppressed;
  for (auto& [path, entry] : state.suppressedMedia) {
    if (auto next = move.moved(path)) {
      entry.localPath = *next;
      suppressed.insert_or_assign(*next, std::move(entry));
      changed = true;
    } else {
      suppressed.insert_or_assign(path, std::move(entry));
    }
  }
  state.suppressedMedia = std::move(suppressed);

  // Each end is mapped on its own, since a move may have just one end inside the old folder.
  for (auto& [id, pending] : state.pendingMediaMoves) {
    pending.fromPath = move.movedOrSame(pending.fromPath);
    pending.toPath = move.movedOrSame(pending.toPath);
  }

  SyncIds restored;
  for (const std::string& path : state.restoredPaths) restored.insert(move.movedOrSame(path));
  state.restoredPaths = std::move(restored);

  // Here the mapping serves only as the test for lying inside the old folder.
  const auto dropped = std::erase_if(state.pendingUploads,
                                     [&](const LocalSyncMediaFile& file) { return move.moved(file.path).has_value(); });
  if (dropped > 0) state.localLibraryDirty = true;
  return changed;
}

}  // namespace lumarex
