// Moves made on the service, followed by the pull in a real library: the
// file goes to the other album's folder only when it is plainly the moved
// item and the folder is there.
#include <gtest/gtest.h>

#include "peer/providers/sync/manifest_pull_fixture.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

struct MoveCase {
  const char* name;
  std::optional<std::string> recordSum;
  std::optional<std::string> rowSum;
  std::int64_t rowSize;
  bool removeTargetFolder;
  bool moved;
};

class RemoteMove : public ManifestPullTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RemoteMove, FollowsOnlyThePlainlyMovedFile) {
  const MoveCase& c = GetParam();
  const Album home = realAlbum("Home", {{"IMG_1.jpg", "0123456789"}});
  const Album trip = realAlbum("Trip", {});
  if (c.removeTargetFolder) std::filesystem::remove_all(*trip.directoryPath);
  const std::string oldPath = *home.directoryPath + "/IMG_1.jpg";

  SyncMediaRecord record;
  record.clientMediaId = "m1";
  record.albumId = home.id;
  record.localPath = oldPath;
  record.fingerprint = "IMG_1.jpg|10|1000";
  record.remoteUpdatedAt = at(serviceNow - 2h);
  record.origin = SyncMediaOrigin::remote;
  record.checksumSha256 = c.recordSum;
  record.localChecksum = "local";
  state.storeRecord(record);

  SyncMediaRow row = mediaRow("m1", 60s, "IMG_1.jpg");
  row.clientAlbumId = trip.id;
  row.checksumSha256 = c.rowSum;
  row.sizeBytes = c.rowSize;
  addMedia(row);
  state.lastManifestAt = at(serviceNow - 1h);

  pullOnce();
  const SyncMediaRecord* after = state.record("m1");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(std::filesystem::exists(oldPath), !c.moved);
  if (c.moved) {
    EXPECT_TRUE(exists(trip, "IMG_1.jpg"));
    EXPECT_EQ(after->albumId, trip.id);
    EXPECT_EQ(after->localPath, *trip.directoryPath + "/IMG_1.jpg");
    EXPECT_EQ(after->remoteUpdatedAt, at(row.updatedAt));
    EXPECT_EQ(after->origin, SyncMediaOrigin::remote);
    EXPECT_EQ(after->checksumSha256, c.rowSum ? c.rowSum : c.recordSum);
    EXPECT_FALSE(after->localChecksum);
    EXPECT_TRUE(after->fingerprint.starts_with("IMG_1.jpg|10|")) << after->fingerprint;
    EXPECT_TRUE(changes.albumIds().contains(home.id));
    EXPECT_TRUE(changes.albumIds().contains(trip.id));
    EXPECT_TRUE(state.pullQueue.empty());
  } else {
    EXPECT_EQ(*after, record) << "the record stays with the file";
    EXPECT_EQ(state.pullQueue.size(), 1u) << "the row is one of the target album's";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RemoteMove,
                         ::testing::Values(MoveCase{"EqualChecksumsOtherSize", "sumA", "sumA", 99, false, true},
                                           MoveCase{"OtherChecksums", "sumA", "sumB", 10, false, false},
                                           MoveCase{"NoChecksumsSameSize", std::nullopt, std::nullopt, 10, false, true},
                                           MoveCase{"RowWithoutChecksum", "sumA", std::nullopt, 10, false, true},
                                           MoveCase{"NoChecksumsOtherSize", std::nullopt, std::nullopt, 99, false,
                                                    false},
                                           MoveCase{"TargetFolderMissing", "sumA", "sumA", 10, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumarex::testing
