#include "providers/sync/matching_file_adoption.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "core/async.hpp"
#include "media/library/file_extensions.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

namespace {

// Bindings between two throttled writes and turns of the main loop.
constexpr int kBindingsPerYield = 10;

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string candidateKey(const SyncMediaManifestItem& row) {
  return row.clientAlbumId.value_or("") + "|" + lowered(row.originalFilename) + "|" + std::to_string(row.sizeBytes) +
         "|" + row.mediaKind;
}

bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// The unclaimed files of one album, in scan order, found by size and kind.
struct AlbumFiles {
  std::vector<LocalSyncMediaFile> files;
  std::vector<bool> taken;
  std::map<std::pair<std::int64_t, std::string>, std::vector<std::size_t>> bySizeAndKind;

  void add(LocalSyncMediaFile file) {
    bySizeAndKind[{file.sizeBytes, file.mediaKind}].push_back(files.size());
    files.push_back(std::move(file));
    taken.push_back(false);
  }
  std::vector<std::size_t> sizeMatches(const SyncMediaManifestItem& row) const {
    std::vector<std::size_t> out;
    const auto found = bySizeAndKind.find({row.sizeBytes, row.mediaKind});
    if (found == bySizeAndKind.end()) return out;
    for (const std::size_t index : found->second) {
      if (!taken[index]) out.push_back(index);
    }
    return out;
  }
};

}  // namespace

bool sizeRepeatsForKind(std::string_view fileName) {
  return isRawImagePath(fileName);
}

Task<std::optional<std::string>> MatchingFileAdoption::quickHash(const LocalSyncMediaFile& file) {
  std::string key = file.path + "|" + file.fingerprint;
  if (auto found = state_.quickHashCache.find(key); found != state_.quickHashCache.end()) co_return found->second;
  std::optional<std::string> hash = co_await with_.fileAccess.quickHashHex(file.path);
  state_.quickHashCache.insert_or_assign(std::move(key), hash);
  co_return hash;
}

Task<std::optional<std::string>> MatchingFileAdoption::contentHash(const RunContext& run,
                                                                   const LocalSyncMediaFile& file) {
  std::string key = file.path + "|" + file.fingerprint;
  if (auto found = state_.contentHashCache.find(key); found != state_.contentHashCache.end()) co_return found->second;
  std::optional<std::string> hash = co_await with_.fileAccess.sha256Hex(file.path, run.stopToken());
  // A hash cut short by a stop says nothing about the file.
  if (!run.stopToken().stop_requested()) state_.contentHashCache.insert_or_assign(std::move(key), hash);
  co_return hash;
}

void MatchingFileAdoption::bind(const SyncMediaManifestItem& row, const LocalSyncMediaFile& file) {
  state_.suppressedMedia.erase(file.path);
  SyncMediaRecord record;
  record.clientMediaId = row.clientMediaId;
  record.albumId = file.albumId;
  record.localPath = file.path;
  record.fingerprint = file.fingerprint;
  record.remoteUpdatedAt = row.updatedAt;
  record.origin = SyncMediaOrigin::local;
  record.checksumSha256 = row.checksumSha256;
  state_.storeRecord(std::move(record));
}

Task<void> MatchingFileAdoption::adoptMatchingLocalFiles(const RunContext& run,
                                                         std::vector<SyncMediaManifestItem>& rows) {
  std::vector<std::size_t> candidates;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (state_.record(rows[index].clientMediaId) == nullptr) candidates.push_back(index);
  }
  if (candidates.empty()) co_return;

  std::vector<Album> albums;
  SyncIds listed;
  for (const std::size_t index : candidates) {
    const std::optional<std::string>& albumId = rows[index].clientAlbumId;
    if (!albumId || albumId->empty()) continue;
    const auto album = state_.albumsById.find(*albumId);
    if (album != state_.albumsById.end() && listed.insert(*albumId).second) albums.push_back(album->second);
  }
  if (albums.empty()) co_return;

  LocalSyncScanResult scan = co_await scanAlbums(run, std::move(albums));
  if (!run.current()) co_return;
  SyncMap<AlbumFiles> unclaimed;
  for (LocalSyncMediaFile& file : scan.files) {
    if (!state_.pathIndex().contains(file.path)) unclaimed[file.albumId].add(std::move(file));
  }
  if (unclaimed.empty()) co_return;

  std::map<std::string, int> counted;
  for (const std::size_t index : candidates) counted[candidateKey(rows[index])] += 1;

  SyncIds boundIds;
  std::set<std::string> boundPaths;
  bool stopped = false;
  for (const std::size_t index : candidates) {
    if (stopped || !run.current()) break;
    const SyncMediaManifestItem& row = rows[index];
    const auto album = unclaimed.find(row.clientAlbumId.value_or(""));
    if (album == unclaimed.end()) continue;
    AlbumFiles& files = album->second;
    const std::vector<std::size_t> sizeMatches = files.sizeMatches(row);
    if (sizeMatches.empty()) continue;

    const std::string wantedName = lowered(row.originalFilename);
    std::vector<std::size_t> nameMatches;
    std::vector<std::size_t> likely;
    std::vector<std::size_t> others;
    for (const std::size_t match : sizeMatches) {
      const LocalSyncMediaFile& file = files.files[match];
      const bool named = lowered(file.fileName) == wantedName;
      if (named) nameMatches.push_back(match);
      if (named || with_.albumRepository.holdsSyncedFileName(file.path, row.originalFilename)) {
        likely.push_back(match);
      } else {
        others.push_back(match);
      }
    }

    std::optional<std::size_t> chosen;
    const bool hasQuick = nonEmpty(row.quickHash);
    if (nameMatches.size() == 1 && likely.size() == 1 && counted[candidateKey(row)] == 1) {
      const LocalSyncMediaFile& file = files.files[nameMatches.front()];
      // Name and size single the file out, unless other files share its
      // size: camera counters wrap and RAW sizes repeat, so such a file is
      // bound only when its first and last bytes are the row's.
      if (hasQuick && (sizeMatches.size() > 1 || sizeRepeatsForKind(file.fileName))) {
        const std::optional<std::string> quick = co_await quickHash(file);
        if (!run.current()) break;
        if (quick == row.quickHash) chosen = nameMatches.front();
      } else {
        chosen = nameMatches.front();
      }
    }
    if (!chosen && nonEmpty(row.checksumSha256)) {
      std::vector<std::size_t> order = likely;
      order.insert(order.end(), others.begin(), others.end());
      for (const std::size_t match : order) {
        const LocalSyncMediaFile& file = files.files[match];
        if (hasQuick) {
          // A file whose quick hash differs cannot hold the row's bytes;
          // it is not read whole.
          const std::optional<std::string> quick = co_await quickHash(file);
          if (!run.current()) {
            stopped = true;
            break;
          }
          if (quick != row.quickHash) continue;
        }
        const std::optional<std::string> hash = co_await contentHash(run, file);
        if (!run.current()) {
          stopped = true;
          break;
        }
        if (hash && hash == row.checksumSha256) {
          chosen = match;
          break;
        }
      }
    }
    if (stopped || !chosen) continue;

    files.taken[*chosen] = true;
    const LocalSyncMediaFile& file = files.files[*chosen];
    bind(row, file);
    boundIds.insert(row.clientMediaId);
    boundPaths.insert(file.path);
    if (boundIds.size() % kBindingsPerYield == 0) {
      co_await persistence_.persistStateThrottled();
      co_await yieldToLoop();
    }
  }

  if (boundIds.empty()) co_return;
  std::erase_if(rows, [&](const SyncMediaManifestItem& row) { return boundIds.contains(row.clientMediaId); });
  std::erase_if(state_.pendingUploads, [&](const LocalSyncMediaFile& file) { return boundPaths.contains(file.path); });
  if (run.current()) co_await persistence_.persistStateThrottled();
}

}  // namespace lumarex
