#include "providers/sync/matching_file_adoption.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/file_name_fitting.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

namespace {

// Bindings between two throttled writes and turns of the main loop.
constexpr int kBindingsPerYield = 10;
// Rows or files looked at between two turns of the main loop while the pass
// sorts what it scanned; a first sync meets tens of thousands of both.
constexpr std::size_t kItemsPerSlice = 500;
// Stored names up to this length are never shortened to fit, even with a
// number added, so a file that holds one has it whole in its name.
constexpr std::size_t kNeverShortened = 230;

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

// The name without a trailing " (n)" before its extension; none when it
// has none.
std::optional<std::string> unnumbered(std::string_view name) {
  const SplitFileName split = splitFileName(name);
  std::string_view head = split.base;
  if (!head.ends_with(')')) return std::nullopt;
  head.remove_suffix(1);
  const auto open = head.rfind(" (");
  if (open == std::string_view::npos || open + 2 == head.size()) return std::nullopt;
  const std::string_view digits = head.substr(open + 2);
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
  return std::string(head.substr(0, open)) + split.extension;
}

// The unclaimed files of one album, in scan order, found by size and kind,
// and by the stored name they may carry.
struct AlbumFiles {
  std::vector<LocalSyncMediaFile> files;
  std::vector<std::string> loweredNames;
  std::vector<bool> taken;
  // The quick hash of each file once read (none also when it could not be
  // read; `quickRead` tells the two apart).
  std::vector<std::optional<std::string>> quick;
  std::vector<bool> quickRead;
  std::map<std::pair<std::int64_t, std::string>, std::vector<std::size_t>> bySizeAndKind;
  std::unordered_map<std::string, std::vector<std::size_t>> byStoredName;

  void add(LocalSyncMediaFile file) {
    const std::size_t index = files.size();
    bySizeAndKind[{file.sizeBytes, file.mediaKind}].push_back(index);
    byStoredName[file.fileName].push_back(index);
    if (auto plain = unnumbered(file.fileName)) byStoredName[*plain].push_back(index);
    loweredNames.push_back(lowered(file.fileName));
    files.push_back(std::move(file));
    taken.push_back(false);
    quick.emplace_back();
    quickRead.push_back(false);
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
  // The files that may carry `storedName` or it with a number; none when
  // the name is long enough to be shortened (then every file may).
  std::optional<std::unordered_set<std::size_t>> mayCarry(const std::string& storedName) const {
    if (storedName.size() > kNeverShortened) return std::nullopt;
    std::unordered_set<std::size_t> out;
    if (const auto found = byStoredName.find(storedName); found != byStoredName.end()) {
      out.insert(found->second.begin(), found->second.end());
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
    if ((index + 1) % kItemsPerSlice == 0) {
      co_await yieldToLoop();
      if (!run.current()) co_return;
    }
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
  for (std::size_t index = 0; index < scan.files.size(); ++index) {
    LocalSyncMediaFile& file = scan.files[index];
    if (!state_.pathIndex().contains(file.path)) unclaimed[file.albumId].add(std::move(file));
    if ((index + 1) % kItemsPerSlice == 0) {
      co_await yieldToLoop();
      if (!run.current()) co_return;
    }
  }
  if (unclaimed.empty()) co_return;

  std::unordered_map<std::string, int> counted;
  std::vector<std::string> keys;
  keys.reserve(candidates.size());
  for (std::size_t n = 0; n < candidates.size(); ++n) {
    keys.push_back(candidateKey(rows[candidates[n]]));
    counted[keys.back()] += 1;
    if ((n + 1) % kItemsPerSlice == 0) {
      co_await yieldToLoop();
      if (!run.current()) co_return;
    }
  }

  std::vector<bool> boundRows(rows.size(), false);
  std::unordered_set<std::string> boundPaths;
  int bindings = 0;
  bool stopped = false;
  for (std::size_t n = 0; n < candidates.size(); ++n) {
    if (stopped || !run.current()) break;
    if ((n + 1) % kItemsPerSlice == 0) {
      co_await yieldToLoop();
      if (!run.current()) break;
    }
    const std::size_t index = candidates[n];
    const SyncMediaManifestItem& row = rows[index];
    const auto album = unclaimed.find(row.clientAlbumId.value_or(""));
    if (album == unclaimed.end()) continue;
    AlbumFiles& files = album->second;
    const std::vector<std::size_t> sizeMatches = files.sizeMatches(row);
    if (sizeMatches.empty()) continue;

    const std::string wantedName = lowered(row.originalFilename);
    const auto mayCarry = files.mayCarry(with_.albumRepository.sanitizeFileName(row.originalFilename));
    std::vector<std::size_t> nameMatches;
    std::vector<std::size_t> likely;
    std::vector<std::size_t> others;
    for (const std::size_t match : sizeMatches) {
      const bool named = files.loweredNames[match] == wantedName;
      if (named) nameMatches.push_back(match);
      const bool stored = (!mayCarry || mayCarry->contains(match)) &&
                          with_.albumRepository.holdsSyncedFileName(files.files[match].path, row.originalFilename);
      (named || stored ? likely : others).push_back(match);
    }

    // The quick hash of a file of this album, read at most once per pass
    // (and once per run through the state's cache).
    const auto readQuick = [&](std::size_t match) -> Task<void> {
      if (files.quickRead[match]) co_return;
      files.quick[match] = co_await quickHash(files.files[match]);
      files.quickRead[match] = true;
    };

    std::optional<std::size_t> chosen;
    const bool hasQuick = nonEmpty(row.quickHash);
    if (nameMatches.size() == 1 && likely.size() == 1 && counted[keys[n]] == 1) {
      const std::size_t match = nameMatches.front();
      // Name and size single the file out, but its first and last bytes
      // must be the row's too: two devices may each hold a different photo
      // under one name and size (camera counters wrap, RAW sizes repeat),
      // and binding the wrong one would keep both from ever syncing.
      if (hasQuick) {
        co_await readQuick(match);
        if (!run.current()) break;
        if (files.quick[match] == row.quickHash) chosen = match;
      } else {
        chosen = match;
      }
    }
    if (!chosen && nonEmpty(row.checksumSha256)) {
      std::vector<std::size_t> order = likely;
      order.insert(order.end(), others.begin(), others.end());
      for (const std::size_t match : order) {
        if (hasQuick) {
          // A file whose quick hash differs cannot hold the row's bytes;
          // it is not read whole.
          co_await readQuick(match);
          if (!run.current()) {
            stopped = true;
            break;
          }
          if (files.quick[match] != row.quickHash) continue;
        }
        const std::optional<std::string> hash = co_await contentHash(run, files.files[match]);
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
    boundRows[index] = true;
    boundPaths.insert(file.path);
    if (++bindings % kBindingsPerYield == 0) {
      co_await persistence_.persistStateThrottled();
      co_await yieldToLoop();
    }
  }

  // What the pass sorted is freed on a worker: at tens of thousands of
  // files, or thousands in one album, its teardown alone would hold the
  // main loop for frames.
  co_await onWorker([files = std::move(scan.files), keys = std::move(keys), counted = std::move(counted),
                     unclaimed = std::move(unclaimed)]() mutable {
    auto freed = std::make_tuple(std::move(files), std::move(keys), std::move(counted), std::move(unclaimed));
  });

  if (bindings == 0) co_return;
  std::size_t kept = 0;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (!boundRows[index]) rows[kept++] = std::move(rows[index]);
    if ((index + 1) % kItemsPerSlice == 0) co_await yieldToLoop();
  }
  rows.resize(kept);
  std::erase_if(state_.pendingUploads, [&](const LocalSyncMediaFile& file) { return boundPaths.contains(file.path); });
  co_await onWorker([paths = std::move(boundPaths)]() mutable { auto freed = std::move(paths); });
  if (run.current()) co_await persistence_.persistStateThrottled();
}

}  // namespace lumarex
