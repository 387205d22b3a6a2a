// The album push over the loopback service and a real album store: what it
// sends for changed albums, how it settles with newer values on the service,
// the camera marker, the hold of new albums and the deletions.
#include "models/sync/sync_records.hpp"
#include "peer/providers/sync/sync_push_fixture.hpp"
#include "providers/sync/camera_markers.hpp"
#include "providers/sync/new_album_holds.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex::testing {
namespace {

using test_service::LoggedRequest;

// Cuts the service's time to whole microseconds; `servicePointOf` goes the other way.
SyncTime syncTimeOf(test_service::TimePoint at) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(at);
}
test_service::TimePoint servicePointOf(SyncTime at) {
  return std::chrono::time_point_cast<test_service::TimePoint::duration>(at);
}

// Tests change an album locally, on the service or on both sides, run one push, and then compare
// three views: the requests in the log, the service's row and the stored album. The members are
// public because the steps in `HoldCase` reach them through an `AlbumPushTest&`.
class AlbumPushTest : public SyncPushTest {
 public:
  void SetUp() override {
    SyncPushTest::SetUp();
    // The account's albums are known here, so new albums are not held.
    state->lastManifestAt = localtime::fromClock(time.now());
    state->albumAdoptionPassDone = true;
    // With this on, a changed pin counts as a change to send; the test of unsynced pins turns it
    // off again.
    drive((**settings).setSyncPinnedAlbums(true));
  }

  void setCameraAlbum(std::optional<std::string> id) { drive((**settings).setCameraAlbumId(std::move(id))); }
  // Stands for one engine run: the per-run state starts anew, while the album records stay. Those
  // records are how a second push can tell that an album is unchanged.
  void pushOnce() {
    state->resetPerRun(false);
    drive(push->pushAlbums(runContext()));
  }
  // Reads the whole log, so a test clears the log before the push it wants to count. Requests
  // answered with an injected failure are in it as well: this counts attempts, not stored writes.
  std::vector<LoggedRequest> albumWrites() {
    std::vector<LoggedRequest> out;
    for (const LoggedRequest& entry : service().log().entries()) {
      if (entry.method == "PUT" && entry.apiPath == "/sync/albums") out.push_back(entry);
    }
    return out;
  }
  std::size_t albumDeletes() {
    std::size_t n = 0;
    for (const LoggedRequest& entry : service().log().entries()) {
      n += entry.method == "DELETE" && entry.apiPath.starts_with("/sync/albums/") ? 1 : 0;
    }
    return n;
  }
  // Hands out a copy, which later changes on the service do not touch. A deleted album still has
  // its row, with `deletedAt` set; nullopt means the service has no row for the id at all.
  std::optional<test_service::SyncAlbumRow> serviceAlbum(const std::string& id) {
    return service().state().with([&](ServiceData& data) -> std::optional<test_service::SyncAlbumRow> {
      const auto& albums = serviceLibrary(data).albums;
      const auto found = albums.find(id);
      if (found == albums.end()) return std::nullopt;
      return found->second;
    });
  }
  // The service's row of `id` changed to these values by another device at
  // `clientTime`.
  void serviceChanged(const std::string& id, const std::string& title, SyncTime clientTime) {
    // `at` throws for an unknown id, so the album must have been pushed before. The local record
    // is left alone on purpose: the engine still believes in the old time and learns of the newer
    // one from the service's answer.
    onService([&](SyncLibrary& library, ServiceData&) {
      test_service::SyncAlbumRow& row = library.albums.at(id);
      row.title = title;
      row.clientUpdatedAt = servicePointOf(clientTime);
    });
  }
  // A time of the service (which answers in whole seconds) later than every
  // local change.
  static SyncTime aDayAhead() {
    // The floor lets the time survive the trip through the service unchanged. With a fraction such
    // as 10:00:00.7 an answer of 10:00:00 would no longer equal the value the test compares with.
    return std::chrono::floor<std::chrono::seconds>(localtime::fromClock(std::chrono::system_clock::now()) +
                                                    std::chrono::hours(24));
  }
  Album album(const std::string& title) { return drive(library->albums->createManagedAlbum(title)); }
  // Reads the album back from the store, since the copy returned by `album` does not follow later
  // renames, toggles or a moved folder.
  Album stored(const std::string& id) {
    for (const Album& each : drive(library->albums->loadPersistedAlbums())) {
      if (each.id == id) return each;
    }
    ADD_FAILURE() << "no album " << id;
    return {};
  }
};

// The signature holds the title and two flags as last agreed with the service.
// "Summer|false|false" still fits on the second push, so nothing goes out; the rename changes its
// first part and causes exactly one more write.
TEST_F(AlbumPushTest, ANewAlbumIsSentOnceAndATitleChangeOnceMore) {
  const Album trip = album("Summer");
  pushOnce();
  ASSERT_EQ(albumWrites().size(), 1u);
  ASSERT_TRUE(state->albumRecords.contains(trip.id));
  EXPECT_EQ(state->albumRecords.at(trip.id).signature, "Summer|false|false");
  EXPECT_EQ(serviceAlbum(trip.id)->title, "Summer");

  service().log().clear();
  pushOnce();
  EXPECT_TRUE(albumWrites().empty()) << "an unchanged album sends nothing";

  drive(library->albums->renameAlbum(trip.id, "Winter"));
  pushOnce();
  EXPECT_EQ(albumWrites().size(), 1u);
  EXPECT_EQ(serviceAlbum(trip.id)->title, "Winter");
  EXPECT_EQ(state->albumRecords.at(trip.id).signature, "Winter|false|false");
  service().log().clear();
  pushOnce();
  EXPECT_TRUE(albumWrites().empty());
}

TEST_F(AlbumPushTest, ALocalChangeOlderThanTheServicesTimeGoesOutJustAfterIt) {
  const Album trip = album("Summer");
  pushOnce();
  // The service's time for the album lies ahead of every local change.
  const SyncTime ahead = aDayAhead();
  onService(
      [&](SyncLibrary& library, ServiceData&) { library.albums.at(trip.id).clientUpdatedAt = servicePointOf(ahead); });
  // The record gets the same time as the service's row, so the push knows beforehand that its own
  // clock is behind and one write is enough. In the next test the record is not told, and it takes
  // two.
  state->albumRecords.at(trip.id).serverClientUpdatedAt = ahead;

  drive(library->albums->renameAlbum(trip.id, "Winter"));
  service().log().clear();
  pushOnce();
  const auto writes = albumWrites();
  ASSERT_EQ(writes.size(), 1u);
  // The time sent is the smallest step past the known one: for 12:00:00.000 on the service it is
  // 12:00:00.001. The real time of the rename, about a day earlier, would lose against the
  // service's row.
  EXPECT_EQ(nlohmann::json::parse(writes[0].body).at("clientUpdatedAt"),
            formatSyncTime(ahead + std::chrono::milliseconds(1)));
  EXPECT_EQ(serviceAlbum(trip.id)->title, "Winter");
  EXPECT_EQ(state->albumRecords.at(trip.id).signature, "Winter|false|false");
}

TEST_F(AlbumPushTest, AServiceAnswerWithTheAgreedValuesIsAnsweredOnceMore) {
  const Album trip = album("Summer");
  pushOnce();
  // Another device wrote the same values later: the first write is older and
  // the service hands back what was agreed before.
  const SyncTime ahead = aDayAhead();
  // Only the time moves on the service; the title stays at the agreed "Summer". That is what sets
  // this case apart from the one where another device's title is taken over.
  serviceChanged(trip.id, "Summer", ahead);

  drive(library->albums->renameAlbum(trip.id, "Winter"));
  service().log().clear();
  pushOnce();
  const auto writes = albumWrites();
  // The first write carries a time older than the service's and loses. The answer holds "Summer",
  // which equals the agreed values, so no other device's change is at stake and the local "Winter"
  // is sent again, now one millisecond past the service's time.
  ASSERT_EQ(writes.size(), 2u) << "sent once more, and no third time";
  EXPECT_EQ(nlohmann::json::parse(writes[1].body).at("clientUpdatedAt"),
            formatSyncTime(ahead + std::chrono::milliseconds(1)));
  EXPECT_EQ(serviceAlbum(trip.id)->title, "Winter");
  EXPECT_EQ(stored(trip.id).title, "Winter");
  service().log().clear();
  pushOnce();
  EXPECT_TRUE(albumWrites().empty());
}

TEST_F(AlbumPushTest, NewerValuesFromAnotherDeviceAreTakenIntoTheLocalAlbum) {
  const Album trip = album("Summer");
  pushOnce();
  const SyncTime ahead = aDayAhead();
  // Here the title differs from the agreed "Summer" as well, so the answer to the losing write is
  // a real change by another device and wins over the local one.
  serviceChanged(trip.id, "Autumn", ahead);

  const std::string oldFolder = stored(trip.id).directoryPath.value_or("");
  // A media record inside the album's present folder. Taking the new title can move that folder,
  // and a record left with the old path would point to nothing; the file itself is not needed for
  // this check.
  state->storeRecord(SyncMediaRecord{
      .clientMediaId = "m-1", .albumId = trip.id, .localPath = oldFolder + "/a.jpg", .fingerprint = "a.jpg|1|1"});

  // The local change gives the push a reason to send. It is lost below: the service's values are
  // taken as a whole, not merged field by field, so the favorite goes back to false although only
  // the title differed.
  drive(library->albums->toggleFavorite(trip.id));
  service().log().clear();
  pushOnce();
  EXPECT_EQ(albumWrites().size(), 1u);
  EXPECT_EQ(serviceAlbum(trip.id)->title, "Autumn");
  const Album taken = stored(trip.id);
  EXPECT_EQ(taken.title, "Autumn");
  EXPECT_FALSE(taken.isFavorite);
  ASSERT_TRUE(taken.directoryPath);
  EXPECT_EQ(state->record("m-1")->localPath, *taken.directoryPath + "/a.jpg") << "records follow the folder";
  EXPECT_EQ(state->albumRecords.at(trip.id).signature, "Autumn|false|false");
  // The record must take over the service's time too, so that the next local change is dated after
  // it.
  EXPECT_EQ(state->albumRecords.at(trip.id).serverClientUpdatedAt, ahead);
  service().log().clear();
  pushOnce();
  EXPECT_TRUE(albumWrites().empty()) << "the taken values count as agreed";
}

TEST_F(AlbumPushTest, WithoutPinnedSyncPinningSendsNothingAndATitleKeepsTheAgreedPin) {
  drive((**settings).setSyncPinnedAlbums(false));
  const Album trip = album("Summer");
  pushOnce();
  // The local pin now differs from the agreed one, but with pin sync off that difference must not
  // count as a change.
  drive(library->albums->togglePinned(trip.id));
  service().log().clear();
  pushOnce();
  EXPECT_TRUE(albumWrites().empty());

  drive(library->albums->renameAlbum(trip.id, "Winter"));
  pushOnce();
  const auto writes = albumWrites();
  ASSERT_EQ(writes.size(), 1u);
  // A write carries all values, the pin among them. It has to repeat the agreed false instead of
  // the local true, or a mere rename would pass on a pin that the user chose not to sync.
  EXPECT_EQ(nlohmann::json::parse(writes[0].body).at("isPinned"), false);
  EXPECT_FALSE(serviceAlbum(trip.id)->isPinned);
  EXPECT_TRUE(stored(trip.id).isPinned) << "the local pin stays";

  // Once the setting is on, the pin kept locally counts as a change and goes out without a further
  // edit.
  drive((**settings).setSyncPinnedAlbums(true));
  service().log().clear();
  pushOnce();
  EXPECT_EQ(albumWrites().size(), 1u);
  EXPECT_TRUE(serviceAlbum(trip.id)->isPinned);
}

TEST_F(AlbumPushTest, NewAlbumsWaitOrAreHeldForTheirReason) {
  // Takes back what SetUp marked as known. Until the service's albums have been pulled, a local
  // album may be one the service already has, so it waits.
  state->lastManifestAt.reset();
  state->albumAdoptionPassDone = false;
  const Album waiting = album("Summer");
  pushOnce();
  EXPECT_TRUE(albumWrites().empty());
  EXPECT_TRUE(state->newAlbumHolds.contains(waiting.id));
  EXPECT_FALSE(state->newAlbumHoldsShown.contains(waiting.id)) << "waiting is not shown";

  state->lastManifestAt = localtime::fromClock(time.now());
  // Now something was pulled, but the album is marked as displaced. That reason needs the user's
  // attention, so the id also enters `newAlbumHoldsShown`, which the plain wait above left empty.
  state->displacedNewAlbumHolds.insert(waiting.id);
  pushOnce();
  EXPECT_TRUE(albumWrites().empty());
  EXPECT_TRUE(state->newAlbumHoldsShown.contains(waiting.id));

  state->displacedNewAlbumHolds.clear();
  pushOnce();
  EXPECT_EQ(albumWrites().size(), 1u);
  EXPECT_TRUE(state->newAlbumHolds.empty()) << "every push refills the holds";
}

TEST_F(AlbumPushTest, ADeletedAlbumIsDeletedOnceEvenAcrossARestart) {
  const Album trip = album("Summer");
  pushOnce();
  state->storeRecord(
      SyncMediaRecord{.clientMediaId = "m-1", .albumId = trip.id, .localPath = "/x/a.jpg", .fingerprint = "a.jpg|1|1"});
  drive(library->albums->deleteAlbum(trip.id));
  // Fails just the first DELETE with a 500; a later one gets through.
  service().faults().add(InjectedFault::failWith("DELETE", "/sync/albums/*", 500).onNthCall(1));
  service().log().clear();
  pushOnce();
  EXPECT_EQ(albumDeletes(), 1u);
  EXPECT_TRUE(state->albumRecords.contains(trip.id)) << "a failed delete keeps the album for the next run";
  EXPECT_FALSE(serviceAlbum(trip.id)->deletedAt);

  // The engine starts over with nothing of the last run but the album store.
  fresh();
  state->lastManifestAt = localtime::fromClock(time.now());
  // Puts a row without `deletedAt` on the service again, so the DELETE of the new run has
  // something to mark.
  onService([&](SyncLibrary& library, ServiceData& data) {
    test_service::SyncAlbumRow row;
    row.clientAlbumId = trip.id;
    library.albums[trip.id] = row;
    (void)data;
  });
  // The album record and the media record are put back by hand as well, to show that a successful
  // delete clears them both. The knowledge that the album was deleted is not restored here; it has
  // to come from the album store.
  state->albumRecords.insert_or_assign(trip.id, SyncAlbumRecord{.signature = "Summer|false|false"});
  state->storeRecord(
      SyncMediaRecord{.clientMediaId = "m-1", .albumId = trip.id, .localPath = "/x/a.jpg", .fingerprint = "a.jpg|1|1"});
  pushOnce();
  EXPECT_EQ(albumDeletes(), 1u);
  EXPECT_TRUE(serviceAlbum(trip.id)->deletedAt.has_value());
  EXPECT_FALSE(state->albumRecords.contains(trip.id));
  EXPECT_EQ(state->record("m-1"), nullptr) << "the album's media records go with it";

  service().log().clear();
  pushOnce();
  EXPECT_EQ(albumDeletes(), 0u) << "sent once";
}

TEST_F(AlbumPushTest, AnAlbumTheServiceNeverHadLeavesTheDeletionList) {
  state->pendingAlbumDeletions.insert("never-sent");
  // Two ids go in and one request is counted, so an id shaped like a path must leave the list
  // without a DELETE of its own. Neither id may count as a failure or stay behind, since it would
  // come up again in every run.
  state->pendingAlbumDeletions.insert("../unsafe");
  pushOnce();
  EXPECT_EQ(albumDeletes(), 1u);
  EXPECT_TRUE(state->pendingAlbumDeletions.empty());
  EXPECT_EQ(state->itemFailuresInRun, 0);
}

TEST_F(AlbumPushTest, TheCameraAlbumClaimsTheMarkerEvenWhenUnchanged) {
  const Album camera = album("Camera");
  pushOnce();
  // A day ahead less 48 hours is about a day ago, in whole seconds. Being clearly in the past, it
  // cannot be mixed up with the time of the push when the body is checked below.
  const SyncTime agreed = aDayAhead() - std::chrono::hours(48);
  // The time agreed with the service for the album's values.
  onService([&](SyncLibrary& library, ServiceData&) {
    library.albums.at(camera.id).clientUpdatedAt = servicePointOf(agreed);
  });
  state->albumRecords.at(camera.id).serverClientUpdatedAt = agreed;
  // The claim needs both: the camera folder must be this album's own folder, and `wantedId` must
  // name the album. The next test leaves out the first.
  state->cameraFolderPath = stored(camera.id).directoryPath;
  state->cameraAlbum = CameraAlbumState{.known = true, .wantedId = camera.id};
  service().log().clear();
  pushOnce();
  const auto writes = albumWrites();
  ASSERT_EQ(writes.size(), 1u);
  const auto body = nlohmann::json::parse(writes[0].body);
  EXPECT_EQ(body.at("deviceFolder"), "camera");
  // A claim changes none of the album's values, so it must not pass for a newer edit; a fresh time
  // could override what another device wrote in between.
  EXPECT_EQ(body.at("clientUpdatedAt"), formatSyncTime(agreed)) << "an unchanged album claims at the agreed time";
  EXPECT_TRUE(serviceAlbum(camera.id)->cameraMarker);
  // A granted claim moves the id from `wantedId` to `markedId` and is noted on the stored album
  // too, which ends the claiming.
  EXPECT_EQ(state->cameraAlbum.markedId, camera.id);
  EXPECT_FALSE(state->cameraAlbum.wantedId);
  EXPECT_EQ(stored(camera.id).deviceFolder, "camera");

  service().log().clear();
  pushOnce();
  EXPECT_TRUE(albumWrites().empty()) << "a marked album claims no more";
}

TEST_F(AlbumPushTest, AnAlbumOutsideTheCameraFolderDoesNotClaimTheMarker) {
  const Album other = album("Other");
  // Some other folder than the album's. The album is new and is therefore still written once, but
  // the write must not carry `deviceFolder`.
  state->cameraFolderPath = library->albumsFolder() + "/Camera";
  state->cameraAlbum = CameraAlbumState{.known = true, .wantedId = other.id};
  pushOnce();
  const auto writes = albumWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_FALSE(nlohmann::json::parse(writes[0].body).contains("deviceFolder"));
  EXPECT_EQ(state->cameraAlbum.wantedId, other.id) << "the claim waits for the camera album";
}

// `given` runs after the album exists and may change the engine state, the disk or the set of
// overlapping ids. An empty `expected` means the album may go out.
struct HoldCase {
  const char* name;
  std::function<void(AlbumPushTest&, const Album&, std::set<std::string, std::less<>>&)> given;
  std::optional<HoldReason> expected;
};

TEST_F(AlbumPushTest, TheHoldOfANewAlbum) {
  const std::vector<HoldCase> table = {
      {"nothing holds it", [](auto&, auto&, auto&) {}, std::nullopt},
      {"displaced", [](AlbumPushTest& t, const Album& a, auto&) { t.state->displacedNewAlbumHolds.insert(a.id); },
       HoldReason::attention},
      {"camera uploads held, and overlapping too",
       [](AlbumPushTest& t, const Album& a, auto& overlap) {
         // Two reasons at once, to pin down their order: the camera hold is found before the
         // overlap, so the answer is `waiting` and not `overlap`.
         t.state->cameraUploadHolds.insert(a.id);
         overlap.insert(a.id);
       },
       HoldReason::waiting},
      {"its folder overlaps another", [](auto&, const Album& a, auto& overlap) { overlap.insert(a.id); },
       HoldReason::overlap},
      {"its folder is missing", [](auto&, const Album& a, auto&) { fs::remove_all(*a.directoryPath); },
       HoldReason::attention},
      {"an own failed row of the same title",
       [](AlbumPushTest& t, const Album&, auto&) {
         SyncAlbumManifestItem row;
         row.clientAlbumId = "srv-failed";
         // Differs from "Holiday" in case and outer spaces, so the match has to ignore both.
         row.title = "  HOLIDAY ";
         t.state->putFailedAlbumRow(row);
       },
       HoldReason::attention},
      {"an adoption replay is running", [](AlbumPushTest& t, const Album&, auto&) { t.state->adoptionReplay = true; },
       HoldReason::waiting},
      {"an adoption replay, but the settings' camera album after the pass",
       [](AlbumPushTest& t, const Album& a, auto&) {
         // A running replay alone gives `waiting`, as in the case before. The album set as camera
         // album is exempt once the adoption pass is done, which the loop marks for every case.
         t.state->adoptionReplay = true;
         t.setCameraAlbum(a.id);
       },
       std::nullopt},
      {"nothing pulled yet",
       [](AlbumPushTest& t, const Album&, auto&) {
         t.state->lastManifestAt.reset();
         t.state->albumAdoptionPassDone = false;
       },
       HoldReason::waiting},
  };
  int n = 0;
  for (const HoldCase& c : table) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new engine state, so no hold leaks into the next one. The marks from
    // SetUp have to be set again after it, and the camera album is cleared because an earlier case
    // set it.
    fresh();
    state->lastManifestAt = localtime::fromClock(time.now());
    state->albumAdoptionPassDone = true;
    setCameraAlbum(std::nullopt);
    // The stored albums get distinct titles, "Holiday 1", "Holiday 2" and so on. Only the copy
    // passed to the check is called "Holiday", so it can match the failed row's title while
    // keeping the real id and folder.
    const Album a = album("Holiday " + std::to_string(++n));
    Album named = a;
    named.title = "Holiday";
    std::set<std::string, std::less<>> overlap;
    c.given(*this, a, overlap);
    EXPECT_EQ(drive(holdsNewAlbumBack(*state, *library->albums, **settings, named, overlap)), c.expected);
  }
}

TEST_F(AlbumPushTest, AFailedWriteKeepsTheAlbumForTheNextRunAndASignOutEndsThePush) {
  const Album first = album("First");
  const Album second = album("Second");
  // One failed write out of two. The checks after this push do not say which album was hit,
  // because that depends on the order in which the push takes them.
  service().faults().add(InjectedFault::failWith("PUT", "/sync/albums", 500).onNthCall(1));
  pushOnce();
  EXPECT_EQ(albumWrites().size(), 2u) << "the push goes on with the next album";
  EXPECT_EQ(state->itemFailuresInRun, 1);
  EXPECT_EQ(state->albumRecords.size(), 1u);

  service().log().clear();
  pushOnce();
  EXPECT_EQ(albumWrites().size(), 1u) << "the failed album is sent again";
  EXPECT_TRUE(state->albumRecords.contains(first.id));
  EXPECT_TRUE(state->albumRecords.contains(second.id));

  // Both albums are changed so that two writes are due. Only then does a single logged write prove
  // that the 401 stopped the push, unlike the 500 above, which cost one album and let the next go
  // out.
  drive(library->albums->renameAlbum(first.id, "First again"));
  drive(library->albums->renameAlbum(second.id, "Second again"));
  service().faults().add(InjectedFault::failWith("PUT", "/sync/albums", 401).onNthCall(1));
  service().log().clear();
  state->resetPerRun(false);
  EXPECT_THROW(drive(push->pushAlbums(runContext())), ApiException);
  EXPECT_EQ(albumWrites().size(), 1u) << "nothing more is sent";
}

// `row` is what the service answered; the other fields are the expected state. A claim ends as
// marked, as refused, or stays open, and exactly one of the three holds in each case.
struct ClaimCase {
  const char* name;
  std::optional<SyncAlbumManifestItem> row;
  std::optional<std::string> marked;
  std::optional<std::string> refused;
  bool stillWanted;
};

TEST_F(AlbumPushTest, TheAnswerToACameraClaim) {
  const SyncTime sent = syncTimeOf(std::chrono::system_clock::now());
  const auto row = [&](std::optional<std::string> folder, SyncTime at, bool deleted = false) {
    SyncAlbumManifestItem item;
    item.clientAlbumId = "cam";
    item.deviceFolder = std::move(folder);
    item.clientUpdatedAt = at;
    if (deleted) item.deletedAt = at;
    return item;
  };
  // The claim was sent at `sent`. A row one millisecond later counts as the answer to that same
  // write, since the service keeps whole seconds, so a missing marker there is a refusal. Five
  // seconds later it is another device's write that won, which says nothing about the claim, and
  // the album may try again.
  const std::vector<ClaimCase> table = {
      {"the marker granted", row("camera", sent), "cam", std::nullopt, false},
      {"no row", std::nullopt, std::nullopt, "cam", false},
      {"a tombstone", row("camera", sent, true), std::nullopt, "cam", false},
      {"a row of the same second without the marker", row(std::nullopt, sent + std::chrono::milliseconds(1)),
       std::nullopt, "cam", false},
      {"a newer write won", row(std::nullopt, sent + std::chrono::seconds(5)), std::nullopt, std::nullopt, true},
  };
  for (const ClaimCase& c : table) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, because the call below changes it. The answer is handed over
    // directly, without a push or a request.
    state->cameraAlbum = CameraAlbumState{.wantedId = "cam"};
    drive(noteCameraClaimAnswer(*state, *library->albums, "cam", c.row, sent));
    EXPECT_EQ(state->cameraAlbum.markedId, c.marked);
    EXPECT_EQ(state->cameraAlbum.refusedId, c.refused);
    EXPECT_EQ(state->cameraAlbum.wantedId.has_value(), c.stillWanted);
  }
}

}  // namespace
}  // namespace lumarex::testing
