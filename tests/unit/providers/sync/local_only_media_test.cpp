#include "providers/sync/local_only_media.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/async.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LocalOnlyMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/lumarex-local-only-XXXXXX";
    root_ = mkdtemp(dir);
    // Two albums, one nested in the other, and an album the user may not
    // edit (a share of somebody else).
    for (const char* path : {"home/a.jpg", "home/b.jpg", "home/notes.txt", "home/trip/c.jpg", "shared/d.jpg"}) {
      fs::create_directories((root_ / path).parent_path());
      std::ofstream(root_ / path) << "x";
    }
    albums_ = {album("home", "home"), album("trip", "home/trip"), album("shared", "shared", /*canEdit=*/false)};
  }
  void TearDown() override { fs::remove_all(root_); }

  Album album(std::string id, const std::string& folder, bool canEdit = true) {
    Album a;
    a.id = std::move(id);
    a.directoryPath = (root_ / folder).string();
    a.canEditMedia = canEdit;
    return a;
  }
  void recordAt(const std::string& id, const std::string& relative, bool placeholder = false) {
    SyncMediaRecord r;
    r.clientMediaId = id;
    r.albumId = "home";
    r.localPath = (root_ / relative).string();
    r.fingerprint = placeholder ? std::string(kPendingUploadFingerprint) : relative + "|1|0";
    if (!placeholder) r.remoteUpdatedAt = SyncTime(1'700'000'000'000'000us);
    state_.storeRecord(r);
  }
  std::optional<std::int64_t> count(bool syncEnabled, LocalSyncMediaScanner* scanner = nullptr) {
    IoLocalSyncMediaScanner real;
    return runUntilComplete(
        localOnlyMediaCount(scanner ? *scanner : real, state_, albums_, syncEnabled, std::stop_token()));
  }

  fs::path root_;
  std::vector<Album> albums_;
  SyncEngineState state_;
};

TEST_F(LocalOnlyMedia, WithoutSyncEveryMediaFileCountsOnce) {
  recordAt("m1", "home/a.jpg");  // records do not matter without sync
  EXPECT_EQ(count(false), 4);
}

TEST_F(LocalOnlyMedia, WithSyncFilesWithoutARecordAndWaitingUploadsCount) {
  recordAt("m1", "home/a.jpg");
  recordAt("m2", "home/b.jpg", /*placeholder=*/true);
  LocalSyncMediaFile waiting;
  waiting.path = (root_ / "home/trip/c.jpg").string();  // also found by the scan: once
  state_.pendingUploads.push_back(waiting);
  waiting.path = (root_ / "gone/e.jpg").string();
  state_.pendingUploads.push_back(waiting);
  // b (placeholder), c (no record), e (waiting); the shared album is not scanned.
  EXPECT_EQ(count(true), 3);
}

TEST_F(LocalOnlyMedia, AFolderThatCannotBeListedMakesTheCountUnknown) {
  // A missing folder holds nothing.
  albums_.push_back(album("missing", "missing"));
  EXPECT_EQ(count(false), 4);
  // A folder path that exists but cannot be listed (here a file; an
  // unreadable folder is the same to the walk) hides what it holds.
  albums_.push_back(album("blocked", "home/a.jpg"));
  EXPECT_EQ(count(false), std::nullopt);
  EXPECT_EQ(count(true), std::nullopt);
}

TEST_F(LocalOnlyMedia, AFailingScanIsUnknownNotZero) {
  struct FailingScanner : LocalSyncMediaScanner {
    Task<LocalSyncScanResult> scanAlbums(std::vector<Album>, std::stop_token) override {
      throw std::runtime_error("no scan");
      co_return LocalSyncScanResult{};
    }
  } failing;
  EXPECT_EQ(count(true, &failing), std::nullopt);
  EXPECT_EQ(count(false, &failing), std::nullopt);
}

}  // namespace
}  // namespace lumarex
