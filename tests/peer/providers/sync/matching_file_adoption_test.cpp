// Rows bound to files already in their album folder instead of downloaded:
// which file a row takes, what is read to decide it, and what a binding
// leaves in the engine's state. Real folders and the real scan; the file
// access counts its reads.
#include <gtest/gtest.h>

#include <functional>

#include "peer/providers/sync/adoption_fixture.hpp"
#include "providers/sync/adoption_phase.hpp"
#include "providers/sync/sync_fingerprint.hpp"
#include "unit/providers/sync/memory_sync_state_store.hpp"

namespace lumarex::testing {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Ten bytes each, so that sizes collide on purpose.
const std::string kA = "AAAAAAAAAA";
const std::string kB = "BBBBBBBBBB";

// One album on disk, the rows offered to it and the bindings expected. A row missing from `bound`
// must stay unbound.
struct AdoptCase {
  const char* name;
  Files files;
  // The rows, made once the album is on disk.
  std::function<std::vector<SyncMediaManifestItem>(AdoptionTest&, const Album&)> rows;
  // Media id to the name of the file it must be bound to.
  std::map<std::string, std::string> bound;
  // Upper limits, not exact counts: reading less is fine, reading more fails the case.
  int fullReadsAtMost;
  int quickReadsAtMost;
};

// GoogleTest calls this to print the parameter. The name is enough; the files' contents would
// swamp the message.
void PrintTo(const AdoptCase& c, std::ostream* out) {
  *out << c.name;
}

class AdoptionTable : public AdoptionTest, public ::testing::WithParamInterface<AdoptCase> {};

Files rawFiles() {
  Files files;
  // Each file is 2048 + 4 = 2052 bytes. The fill letters repeat after 26 files, so numbers 7 and
  // 33 both use 'h', but their ends, 1007 and 1033, still tell them apart.
  for (int n = 1; n <= 50; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "DSC_%04d.NEF", n);
    // Same size, other bytes: an uncompressed RAW of the same camera.
    files.emplace_back(name, std::string(2048, static_cast<char>('a' + n % 26)) + std::to_string(1000 + n));
  }
  return files;
}

TEST_P(AdoptionTable, BindsTheFileTheRowDescribes) {
  const AdoptCase& c = GetParam();
  const Album trip = realAlbum("Trip", c.files);
  // Made after the album, because many rows carry hashes of its files.
  const std::vector<SyncMediaManifestItem> rows = c.rows(*this, trip);
  // Forgets the reads made so far, so that the limits below measure the adoption alone.
  files.clear();

  // Returns the rows that found no file and still have to be downloaded.
  const std::vector<SyncMediaManifestItem> left = adopt(rows);

  for (const SyncMediaManifestItem& row : rows) {
    const SyncMediaRecord* record = state.record(row.clientMediaId);
    const auto wanted = c.bound.find(row.clientMediaId);
    if (wanted == c.bound.end()) {
      // The message uses `record` without a check. It is evaluated only if the expectation fails,
      // and then the pointer is not null.
      EXPECT_EQ(record, nullptr) << row.clientMediaId << " is bound to " << record->localPath;
      EXPECT_TRUE(std::ranges::any_of(left, [&](const auto& r) { return r.clientMediaId == row.clientMediaId; }))
          << row.clientMediaId << " stays to be downloaded";
      continue;
    }
    ASSERT_NE(record, nullptr) << row.clientMediaId;
    EXPECT_EQ(record->localPath, in(trip, wanted->second)) << row.clientMediaId;
    // A bound row must also leave the list, or its file would be downloaded a second time.
    EXPECT_FALSE(std::ranges::any_of(left, [&](const auto& r) { return r.clientMediaId == row.clientMediaId; }));
  }
  EXPECT_LE(CountingFileAccess::total(files.fullReads), c.fullReadsAtMost);
  EXPECT_LE(CountingFileAccess::total(files.quickReads), c.quickReadsAtMost);
  // The totals alone would let one file be read twice while another is skipped, so the highest
  // count for a single file is checked too.
  EXPECT_LE(CountingFileAccess::most(files.fullReads), 1) << "a file is read whole at most once per run";
  EXPECT_LE(CountingFileAccess::most(files.quickReads), 1);
}

const std::string kNoSuchSum(64, '0');

INSTANTIATE_TEST_SUITE_P(
    Cases, AdoptionTable,
    ::testing::Values(
        AdoptCase{"UniqueNameAndSizeBindUnread",
                  {{"IMG_1.jpg", kA}, {"IMG_2.jpg", "short"}},
                  [](AdoptionTest& t, const Album& a) {
                    // A row without a quick hash has nothing cheaper to
                    // compare than the whole file.
                    return std::vector{t.rowFor(a, "m1", "img_1.JPG", 10, kNoSuchSum)};
                  },
                  {{"m1", "IMG_1.jpg"}},
                  0,
                  0},
        AdoptCase{"UniqueNameAndSizeWithItsOwnEndsBindsOnAQuickRead",
                  {{"IMG_1.jpg", kA}, {"IMG_2.jpg", "short"}},
                  [](AdoptionTest& t, const Album& a) {
                    // The names match although their case differs. The quick hash is the file's
                    // own, so one quick read confirms the match and the whole file stays unread.
                    return std::vector{t.rowFor(a, "m1", "img_1.JPG", 10, kNoSuchSum, quick(in(a, "IMG_1.jpg")))};
                  },
                  {{"m1", "IMG_1.jpg"}},
                  0,
                  1},
        AdoptCase{"UniqueNameAndSizeOfAnotherPhotoIsNotBound",
                  {{"IMG_1.jpg", kA}, {"IMG_2.jpg", "short"}},
                  [](AdoptionTest& t, const Album& a) {
                    // Another device's photo of the same name and size.
                    return std::vector{t.rowFor(a, "m1", "img_1.JPG", 10, kNoSuchSum, kNoSuchSum)};
                  },
                  {},
                  0,
                  1},
        AdoptCase{"ANumberedSiblingOfTheSameSizeBindsBySha",
                  {{"IMG_1.jpg", kA}, {"IMG_1 (2).jpg", kB}},
                  [](AdoptionTest& t, const Album& a) {
                    // A numbered copy counts as a candidate for the plain name, and both files
                    // have ten bytes. Only the content can decide, which may take a whole read of
                    // each.
                    return std::vector{t.rowFor(a, "m1", "IMG_1.jpg", 10, sha(in(a, "IMG_1 (2).jpg")))};
                  },
                  {{"m1", "IMG_1 (2).jpg"}},
                  2,
                  0},
        AdoptCase{"AnAmbiguousNameWithoutChecksumBindsNothing",
                  {{"IMG_1.jpg", kA}, {"IMG_1 (2).jpg", kB}},
                  [](AdoptionTest& t, const Album& a) { return std::vector{t.rowFor(a, "m1", "IMG_1.jpg", 10)}; },
                  {},
                  0,
                  0},
        AdoptCase{"TwoRowsOfOneNameAndSizeBindByHashOnly",
                  {{"IMG.jpg", kA}, {"IMG (2).jpg", kB}},
                  [](AdoptionTest& t, const Album& a) {
                    // The checksums are crossed on purpose: m1 describes the numbered copy and m2
                    // the plain name. Binding in order of names would swap the two. Two reads
                    // suffice for two rows because the hashes are shared.
                    return std::vector{t.rowFor(a, "m1", "IMG.jpg", 10, sha(in(a, "IMG (2).jpg"))),
                                       t.rowFor(a, "m2", "IMG.jpg", 10, sha(in(a, "IMG.jpg")))};
                  },
                  {{"m1", "IMG (2).jpg"}, {"m2", "IMG.jpg"}},
                  2,
                  0},
        AdoptCase{"TwoRowsOfOneNameAndSizeWithoutChecksumsBindNothing",
                  {{"IMG.jpg", kA}, {"IMG (2).jpg", kB}},
                  [](AdoptionTest& t, const Album& a) {
                    // Nothing tells the rows apart, so a guess could bind both wrongly. With no
                    // checksum to compare, reading the files would not help either, hence no
                    // reads.
                    return std::vector{t.rowFor(a, "m1", "IMG.jpg", 10), t.rowFor(a, "m2", "IMG.jpg", 10)};
                  },
                  {},
                  0,
                  0},
        AdoptCase{"AFileRenamedOnDiskBindsByShaOfTheSameSize",
                  {{"renamed.jpg", kA}},
                  [](AdoptionTest& t, const Album& a) {
                    // No file has the row's name, so files of the same size are compared by
                    // checksum. One candidate means one read.
                    return std::vector{t.rowFor(a, "m1", "IMG_9.jpg", 10, sha(in(a, "renamed.jpg")))};
                  },
                  {{"m1", "renamed.jpg"}},
                  1,
                  0},
        AdoptCase{"ASameSizeNameMatchWithAnotherPhotosQuickHashIsNotBound",
                  {{"IMG_1.jpg", kA}, {"IMG_2.jpg", kB}},
                  [](AdoptionTest& t, const Album& a) {
                    // The row is IMG_2's photo under IMG_1's name (a wrapped
                    // camera counter): its bytes decide.
                    return std::vector{
                        t.rowFor(a, "m1", "IMG_1.jpg", 10, sha(in(a, "IMG_2.jpg")), quick(in(a, "IMG_2.jpg")))};
                  },
                  {{"m1", "IMG_2.jpg"}},
                  1,
                  2},
        AdoptCase{"FiftySameSizeRawFilesAndAnotherPhotosQuickHashBindNothing",
                  rawFiles(),
                  [](AdoptionTest& t, const Album& a) {
                    // Written one level above the album's folder, so the scan of the album does
                    // not find it.
                    const std::string other = *a.directoryPath + "/../elsewhere.NEF";
                    // The same 2052 bytes in size and the same last four as DSC_0007.NEF, with a
                    // different fill. Name, size and tail agree, and the quick hash must still
                    // tell the two photos apart.
                    std::ofstream(other, std::ios::binary) << std::string(2048, 'z') << "1007";
                    // Each of the fifty files may be tried by a quick read. None matches, so none
                    // is worth a whole read.
                    return std::vector{t.rowFor(a, "m1", "DSC_0007.NEF", 2052, sha(other), quick(other))};
                  },
                  {},
                  0,
                  50},
        AdoptCase{"ARawFileWithItsOwnQuickHashBindsWithoutAWholeRead",
                  rawFiles(),
                  [](AdoptionTest& t, const Album& a) {
                    // The file of the same name is tried first and matches, so the other 49 of the
                    // same size are not touched.
                    return std::vector{
                        t.rowFor(a, "m1", "DSC_0007.NEF", 2052, kNoSuchSum, quick(in(a, "DSC_0007.NEF")))};
                  },
                  {{"m1", "DSC_0007.NEF"}},
                  0,
                  1}),
    [](const ::testing::TestParamInfo<AdoptCase>& info) { return std::string(info.param.name); });

TEST_F(AdoptionTest, ABindingRecordsTheRowAndTheFileLeavesTheUploads) {
  const Album trip = realAlbum("Trip", {{"IMG_1.jpg", kA}});
  const std::string path = in(trip, "IMG_1.jpg");
  const LocalSyncMediaFile waiting{.path = path, .fileName = "IMG_1.jpg", .albumId = trip.id, .sizeBytes = 10};
  // The same file is also waiting for upload and marked as suppressed. Once it is bound, either
  // entry left behind would contradict the record.
  state.pendingUploads.push_back(waiting);
  state.suppressedMedia[path] = SuppressedMediaRecord{.localPath = path, .fingerprint = "x", .clientMediaId = "old"};
  // The checksum is not the file's real one. The name and size are unique and there is no quick
  // hash, so the row binds unread and its checksum goes into the record as it stands.
  const SyncMediaManifestItem row = rowFor(trip, "m1", "IMG_1.jpg", 10, "sum-1");

  EXPECT_TRUE(adopt({row}).empty());

  const SyncMediaRecord* record = state.record("m1");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->albumId, trip.id);
  // The file was on the device already and was not downloaded, so it counts as local.
  EXPECT_EQ(record->origin, SyncMediaOrigin::local);
  EXPECT_EQ(record->remoteUpdatedAt, row.updatedAt);
  EXPECT_EQ(record->checksumSha256, "sum-1");
  // Must be the value the engine works out from the file itself, or the item would look changed at
  // the next comparison.
  EXPECT_EQ(record->fingerprint, drive(fingerprintForPath(fileAccess, state.albumsById, path, trip.id)));
  EXPECT_TRUE(state.pendingUploads.empty()) << "the file is in step now, not uploaded";
  EXPECT_FALSE(state.suppressedMedia.contains(path));
  // The new record is marked as changed, which is what gets it stored.
  EXPECT_TRUE(state.marks().dirtyMediaIds.contains("m1"));
}

TEST_F(AdoptionTest, AClaimedFileAndAPlaceholderStayAsTheyAre) {
  const Album trip = realAlbum("Trip", {{"IMG_1.jpg", kA}, {"IMG_2.jpg", kB}});
  // IMG_1 belongs to another item already; m2 waits for its upload.
  SyncMediaRecord claimed{.clientMediaId = "m0", .albumId = trip.id, .localPath = in(trip, "IMG_1.jpg")};
  claimed.fingerprint = "IMG_1.jpg|10|1";
  state.storeRecord(claimed);
  SyncMediaRecord placeholder{.clientMediaId = "m2", .albumId = trip.id, .localPath = in(trip, "IMG_2.jpg")};
  placeholder.fingerprint = std::string(kPendingUploadFingerprint);
  state.storeRecord(placeholder);

  // Both checksums are those of the files, so the rows would bind if the claim and the placeholder
  // did not stand in the way.
  const auto left = adopt({rowFor(trip, "m1", "IMG_1.jpg", 10, sha(in(trip, "IMG_1.jpg"))),
                           rowFor(trip, "m2", "IMG_2.jpg", 10, sha(in(trip, "IMG_2.jpg")))});

  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(state.record("m1"), nullptr) << "a claimed file is never bound to a second row";
  ASSERT_NE(state.record("m2"), nullptr);
  EXPECT_EQ(*state.record("m2"), placeholder) << "a placeholder stays a placeholder";
}

TEST_F(AdoptionTest, AFileIsHashedOnceForTheWholeRun) {
  const Album trip = realAlbum("Trip", {{"IMG.jpg", kA}, {"IMG (2).jpg", kB}});
  // Neither of the two files matches, so both are read whole to find that out.
  adopt({rowFor(trip, "m1", "IMG.jpg", 10, kNoSuchSum)});
  // Two more rows ask about the same two files. Without kept hashes the three rows would cost six
  // reads instead of two, and the hashes must outlast a single call to `adopt`.
  adopt({rowFor(trip, "m2", "IMG.jpg", 10, kNoSuchSum), rowFor(trip, "m3", "IMG.jpg", 10, kNoSuchSum)});
  EXPECT_EQ(files.fullReads.size(), 2u);
  EXPECT_EQ(CountingFileAccess::most(files.fullReads), 1);
}

TEST_F(AdoptionTest, AFileThatCannotBeReadBindsNothing) {
  const Album trip = realAlbum("Trip", {{"IMG.jpg", kA}, {"IMG (2).jpg", kB}});
  // Taken while the file can still be read. The row then describes exactly the file that fails,
  // and the other file has different bytes.
  const std::string sum = sha(in(trip, "IMG.jpg"));
  files.unreadable.insert(in(trip, "IMG.jpg"));
  // The failed read does not end the adoption and is not taken for a match. The row simply stays
  // to be downloaded.
  EXPECT_EQ(adopt({rowFor(trip, "m1", "IMG.jpg", 10, sum)}).size(), 1u);
  EXPECT_EQ(state.record("m1"), nullptr);
}

TEST_F(AdoptionTest, APagesDownloadsSkipTheRowsItsAlbumAlreadyHolds) {
  // The name and the ten bytes are what `mediaRow` gives for m1, so that row finds its file here.
  // m2 has none.
  const Album trip = realAlbum("Trip", {{"IMG_m1.jpg", "0123456789"}});
  SyncMediaRow held = mediaRow("m1", std::chrono::seconds(50));
  held.clientAlbumId = trip.id;
  SyncMediaRow missing = mediaRow("m2", std::chrono::seconds(40));
  missing.clientAlbumId = trip.id;
  addMedia(held);
  addMedia(missing);
  state.lastManifestAt = at(serviceNow - std::chrono::hours(1));

  // Adoption runs inside the fill, before the rows of the page reach the queue, so m1 gets a
  // record without a download.
  ASSERT_TRUE(fillOnce());

  ASSERT_NE(state.record("m1"), nullptr);
  EXPECT_EQ(state.record("m1")->localPath, in(trip, "IMG_m1.jpg"));
  ASSERT_EQ(state.pullQueue.size(), 1u);
  EXPECT_EQ(state.pullQueue[0].clientMediaId, "m2");
}

TEST_F(AdoptionTest, AReplayAskedForMidPullSurvivesARestartAndEndsWithItsWindow) {
  auto store = std::make_shared<MemorySyncStateStore>();
  persistence->attach(store);
  AdoptionPhase phase(state, *with, *persistence, *reconcile);

  // Albums adopted on the first page of a whole window meet all its rows.
  state.adoptedAlbumCount = 2;
  // `true` stands for the first page of a whole window. The count is used up without a replay,
  // because the rows of the new albums are still to come.
  drive(requestAdoptionReplayAfterAdoptions(state, *persistence, true));
  EXPECT_EQ(state.adoptedAlbumCount, 0);
  EXPECT_FALSE(state.adoptionReplay);
  // Adopted on a later page, the pages before must be read again.
  state.adoptedAlbumCount = 1;
  // `false` means that earlier pages have already passed, and rows for the new album may have been
  // on them.
  drive(requestAdoptionReplayAfterAdoptions(state, *persistence, false));
  EXPECT_TRUE(state.adoptionReplay);
  EXPECT_FALSE(state.adoptionReplayStarted);

  SyncEngineState restarted;
  // A second state that reads the same store stands for the next start of the engine. The first
  // one carries on afterwards.
  SyncStatePersistence reader(restarted, time);
  reader.attach(store);
  reader.restoreState();
  EXPECT_TRUE(restarted.adoptionReplay) << "a wanted replay survives a restart";
  EXPECT_FALSE(restarted.adoptionReplayStarted);

  // Before the first pull completed, that pull is the replay's window.
  drive(phase.beginAdoptionReplay(run()));
  // No window has been closed yet, so the coming pull is whole anyway and a reconcile would only
  // walk it twice.
  EXPECT_TRUE(state.adoptionReplayStarted);
  EXPECT_FALSE(state.albumAdoptionPassDone);
  EXPECT_FALSE(state.reconcile.active);
  // Asked for again while it runs: the next run begins it again.
  state.adoptedAlbumCount = 1;
  drive(requestAdoptionReplayAfterAdoptions(state, *persistence, false));
  // The running replay may have passed rows of the newly adopted album. Taking back the started
  // mark while the request stays makes it begin again from the first page.
  EXPECT_FALSE(state.adoptionReplayStarted);
  drive(phase.beginAdoptionReplay(run()));
  addMedia(mediaRow("m1", std::chrono::seconds(10)));
  // Closes the first window, and with it the replay that was begun for the second time.
  pullOnce();
  EXPECT_TRUE(state.lastManifestAt);
  EXPECT_FALSE(state.adoptionReplay);
  EXPECT_FALSE(state.adoptionReplayStarted);
  EXPECT_TRUE(state.albumAdoptionPassDone);

  // Once pulled, a replay reads the manifest again as a reconcile walk and
  // ends when the walk closes.
  state.adoptedAlbumCount = 1;
  // Now an end of a window is on record, so an ordinary pull would ask for later changes only and
  // miss the old rows.
  drive(requestAdoptionReplayAfterAdoptions(state, *persistence, false));
  drive(phase.beginAdoptionReplay(run()));
  EXPECT_TRUE(state.reconcile.active);
  EXPECT_EQ(state.reconcile.reason, "adoption");
  // The reconcile walk closes within this pull, which ends the replay as the first window did
  // above.
  pullOnce();
  EXPECT_FALSE(state.reconcile.active);
  EXPECT_FALSE(state.adoptionReplay);
  EXPECT_FALSE(state.adoptionReplayStarted);
  EXPECT_TRUE(state.albumAdoptionPassDone);
}

}  // namespace
}  // namespace lumarex::testing
