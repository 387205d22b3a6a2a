/*
 * Runs matching-file adoption and displaced-album handling on real files while counting how often
 * each path is hashed, so a test can check both the outcome and its cost. The fixture extends the
 * manifest pull's: it swaps in the counting file access and hands one engine state and one
 * persistence to both objects under test. The hash helpers give the values to put in manifest
 * rows; after a pass, the leftover rows and the counters tell what happened.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "peer/providers/sync/manifest_pull_fixture.hpp"
#include "providers/sync/displaced_albums.hpp"
#include "providers/sync/matching_file_adoption.hpp"

namespace lumarex::testing {

// The real file access, counting the hashes it takes per path; the hashes
// of `unreadable` paths fail as an unreadable file's do.
class CountingFileAccess final : public LocalSyncFileAccess {
 public:
  using LocalSyncFileAccess::sha256Hex;
  Task<std::optional<LocalSyncFileStat>> stat(std::string path) const override { return real.stat(std::move(path)); }
  Stream<std::string> openRead(std::string path) const override { return real.openRead(std::move(path)); }
  Task<std::optional<std::string>> quickHashHex(std::string path) const override {
    // Counted before the `unreadable` check, so a failed attempt counts as a read too.
    quickReads[path] += 1;
    if (unreadable.contains(path)) return none();
    return real.quickHashHex(std::move(path));
  }
  Task<std::optional<std::string>> sha256Hex(std::string path, std::stop_token stop) const override {
    fullReads[path] += 1;
    if (unreadable.contains(path)) return none();
    return real.sha256Hex(std::move(path), stop);
  }
  Task<void> deleteFileIfExists(std::string path) const override { return real.deleteFileIfExists(std::move(path)); }

  static int total(const std::map<std::string, int>& reads) {
    int sum = 0;
    for (const auto& [path, n] : reads) sum += n;
    return sum;
  }
  // The highest count for a single path, 0 when nothing was read. With a read once and b twice
  // this gives 2 where `total` gives 3; a result of 1 means no path was hashed again.
  static int most(const std::map<std::string, int>& reads) {
    int top = 0;
    for (const auto& [path, n] : reads) top = std::max(top, n);
    return top;
  }
  // Resets the counters only; paths in `unreadable` go on failing.
  void clear() {
    quickReads.clear();
    fullReads.clear();
  }

  static Task<std::optional<std::string>> none() { co_return std::nullopt; }

  std::set<std::string> unreadable;
  mutable std::map<std::string, int> quickReads;
  mutable std::map<std::string, int> fullReads;
  IoLocalSyncFileAccess real;
};

// The result is dereferenced unchecked, so `path` must name a file that can be hashed.
inline std::string sha(const std::string& path) {
  return *sha256HexNow(path);
}
inline std::string quick(const std::string& path) {
  return *quickHashHexNow(path);
}
inline std::string in(const Album& album, const std::string& name) {
  return *album.directoryPath + "/" + name;
}

// Adoption and displaced albums over the pull's engine state, with the real
// folder scan and a file access that counts what it reads.
class AdoptionTest : public ManifestPullTest {
 protected:
  void SetUp() override {
    ManifestPullTest::SetUp();
    state.albumsById.clear();
    // Built before the two objects below, which take it; `displaced` in turn takes `adoption`, so
    // that one comes second.
    counted = std::make_unique<SyncCollaborators>(SyncCollaborators{*library->albums, *library->albumsState, *auth,
                                                                    **settings, *syncRepository, files, folderScanner,
                                                                    network, time, time});
    adoption = std::make_unique<MatchingFileAdoption>(state, *counted, *persistence);
    displaced = std::make_unique<DisplacedAlbums>(state, *counted, *persistence, pull->albumRows(), *adoption);
  }
  void TearDown() override {
    // The reverse of the order in SetUp, and ahead of the base's TearDown, because each object was
    // built over the next one and over the base's state.
    displaced.reset();
    adoption.reset();
    counted.reset();
    ManifestPullTest::TearDown();
  }

 public:
  using ManifestPullTest::state;

  // A live row of `album` for a file of that name and content.
  SyncMediaManifestItem rowFor(const Album& album, std::string id, std::string name, std::int64_t size,
                               std::optional<std::string> checksum = {}, std::optional<std::string> quick = {}) {
    SyncMediaManifestItem row;
    row.clientMediaId = std::move(id);
    row.clientAlbumId = album.id;
    row.originalFilename = std::move(name);
    row.mediaKind = "image";
    row.mimeType = "image/jpeg";
    row.sizeBytes = size;
    row.checksumSha256 = std::move(checksum);
    row.quickHash = std::move(quick);
    row.updatedAt = at(serviceNow - std::chrono::minutes(5));
    return row;
  }

 protected:
  // What is left of `rows` after one pass.
  std::vector<SyncMediaManifestItem> adopt(std::vector<SyncMediaManifestItem> rows) {
    // The pass edits the list in place. It works on this method's own copy, so a vector the caller
    // passes by name stays whole for comparison.
    drive(adoption->adoptMatchingLocalFiles(run(), rows));
    return rows;
  }

  CountingFileAccess files;
  std::unique_ptr<SyncCollaborators> counted;
  std::unique_ptr<MatchingFileAdoption> adoption;
  std::unique_ptr<DisplacedAlbums> displaced;
};

}  // namespace lumarex::testing
