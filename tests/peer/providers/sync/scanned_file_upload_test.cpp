// One scanned file going up: the new file, the service's refusals and what
// each leaves in the engine's state, a file rewritten while its bytes are on
// the way, the per-run hashes and the failure rules, over the loopback
// service and real files.
#include "providers/sync/scanned_file_upload.hpp"

#include "fakes/folder_device_storage.hpp"
#include "peer/providers/sync/sync_push_fixture.hpp"

namespace lumarex::testing {
namespace {

using ScannedFileUploadTest = SyncPushTest;

TEST_F(ScannedFileUploadTest, NewFileGoesUpAndIsRecorded) {
  const LocalSyncMediaFile file = write("IMG_1.jpg", std::string(5000, 'a'));
  const std::string id = derivedSyncMediaId(kAlbum, "IMG_1.jpg");
  state->setUploadAsNew(id, std::nullopt);

  EXPECT_EQ(send(file, newFile(file)), id);

  const SyncMediaRecord* record = state->recordForPath(file.path);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->clientMediaId, id);
  EXPECT_EQ(record->fingerprint, file.fingerprint);
  EXPECT_EQ(record->checksumSha256, sha256HexNow(file.path));
  EXPECT_EQ(record->localChecksum, record->checksumSha256);
  EXPECT_NE(record->remoteUpdatedAt, SyncTime{});
  EXPECT_EQ(serviceChecksum(id), record->checksumSha256);
  EXPECT_FALSE(state->uploadAsNew().contains(id));
  EXPECT_TRUE(budget.anyConsumed);
  EXPECT_EQ(state->itemFailuresInRun, 0);
}

// What each refusal of the service leaves behind.
struct Refusal {
  const char* name;
  std::function<void(ScannedFileUploadTest&, const LocalSyncMediaFile&)> arrange;
  std::function<ScannedFileUploadOptions(ScannedFileUploadTest&, const LocalSyncMediaFile&)> options;
  std::function<void(ScannedFileUploadTest&, const LocalSyncMediaFile&, const std::optional<std::string>&)> check;
};

TEST_F(ScannedFileUploadTest, RefusalTable) {
  const std::string bytes(3000, 'b');
  const std::string derived = derivedSyncMediaId(kAlbum, "IMG_2.jpg");
  const auto fallbackOf = [](const LocalSyncMediaFile& file) {
    return *fallbackSyncMediaId(kAlbum, file.relativePath, *sha256HexNow(file.path));
  };
  const auto asNew = [](ScannedFileUploadTest& t, const LocalSyncMediaFile& file) { return t.newFile(file); };
  const std::vector<Refusal> table = {
      {"409 with the same bytes adopts the service's item",
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&) { t.serviceHolds(derived, bytes); }, asNew,
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile& file, const std::optional<std::string>& result) {
         EXPECT_EQ(result, derived);
         EXPECT_EQ(t.puts(), 0u);
         ASSERT_NE(t.state->recordForPath(file.path), nullptr);
         EXPECT_EQ(t.state->recordForPath(file.path)->clientMediaId, derived);
         EXPECT_EQ(t.state->itemFailuresInRun, 0);
       }},
      {"409 with other bytes goes up under the fallback id",
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&) { t.serviceHolds(derived, "other bytes"); }, asNew,
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile& file, const std::optional<std::string>& result) {
         EXPECT_EQ(result, fallbackOf(file));
         EXPECT_EQ(t.completes(), 1u);
         EXPECT_EQ(t.state->recordForPath(file.path)->clientMediaId, fallbackOf(file));
         EXPECT_EQ(t.serviceChecksum(fallbackOf(file)), sha256HexNow(file.path));
       }},
      {"409 on the fallback id is one item failure",
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile& file) {
         t.serviceHolds(derived, "other bytes");
         t.serviceHolds(fallbackOf(file), "third bytes");
       },
       asNew,
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile& file, const std::optional<std::string>& result) {
         EXPECT_EQ(result, std::nullopt);
         EXPECT_EQ(t.completes(), 0u);
         EXPECT_EQ(t.state->recordForPath(file.path), nullptr);
         EXPECT_EQ(t.state->itemFailuresInRun, 1);
       }},
      {"413 keeps the fingerprint as too large",
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&) {
         t.onService([](SyncLibrary& library, ServiceData&) { library.maxUploadBytes = 100; });
       },
       asNew,
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile& file, const std::optional<std::string>& result) {
         EXPECT_EQ(result, std::nullopt);
         EXPECT_EQ(t.state->tooLargeFingerprints, std::vector<std::string>{file.fingerprint});
         EXPECT_TRUE(t.state->tooLargeInRun.contains(file.fingerprint));
         EXPECT_TRUE(t.state->tooLargePathsInRun.contains(file.path));
         EXPECT_EQ(t.state->itemFailuresInRun, 0);
       }},
      {"507 is the quota, not an item failure",
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&) {
         t.service().faults().add(InjectedFault::failWith("POST", "/sync/uploads/initiate", 507));
       },
       asNew,
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&, const std::optional<std::string>& result) {
         EXPECT_EQ(result, std::nullopt);
         EXPECT_TRUE(t.budget.quotaRefused);
         EXPECT_TRUE(t.budget.quotaReached);
         EXPECT_EQ(t.state->itemFailuresInRun, 0);
       }},
      {"422 for the storage setting blocks the uploads",
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&) {
         t.onService([](SyncLibrary& library, ServiceData&) {
           library.storage.ownStorage = true;
           library.storage.kind = "webdav";
           library.storage.configured = false;
         });
       },
       asNew,
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&, const std::optional<std::string>& result) {
         EXPECT_EQ(result, std::nullopt);
         EXPECT_TRUE(t.state->uploadsBlockedByStorage);
         EXPECT_TRUE(t.state->uploadsWaitingForStorage);
         EXPECT_EQ(t.state->itemFailuresInRun, 0);
       }},
      {"a view-only album fails for the rest of the run",
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&) {
         t.onService([&](SyncLibrary& library, ServiceData&) {
           test_service::SyncAlbumRow album;
           album.clientAlbumId = kAlbum;
           album.sharedRole = "viewer";
           library.albums[kAlbum] = album;
         });
       },
       asNew,
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&, const std::optional<std::string>& result) {
         EXPECT_EQ(result, std::nullopt);
         EXPECT_TRUE(t.state->failedAlbumsInRun.contains(kAlbum));
         EXPECT_EQ(t.state->itemFailuresInRun, 1);
       }},
      {"409 on a known id keeps a placeholder",
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile&) {
         t.service().faults().add(InjectedFault::failWith("POST", "/sync/uploads/initiate", 409));
       },
       [&](ScannedFileUploadTest&, const LocalSyncMediaFile&) { return ScannedFileUploadOptions{.mediaId = derived}; },
       [&](ScannedFileUploadTest& t, const LocalSyncMediaFile& file, const std::optional<std::string>& result) {
         EXPECT_EQ(result, std::nullopt);
         const SyncMediaRecord* placeholder = t.state->recordForPath(file.path);
         ASSERT_NE(placeholder, nullptr);
         EXPECT_EQ(placeholder->clientMediaId, derived);
         EXPECT_EQ(placeholder->remoteUpdatedAt, SyncTime{});
         EXPECT_EQ(placeholder->checksumSha256, std::nullopt);
         EXPECT_TRUE(t.state->conflictDownloads.empty());
         EXPECT_EQ(t.state->itemFailuresInRun, 0);
       }},
  };
  for (const Refusal& row : table) {
    SCOPED_TRACE(row.name);
    fresh();
    const LocalSyncMediaFile file = write("IMG_2.jpg", bytes);
    row.arrange(*this, file);
    service().log().clear();
    const std::optional<std::string> result = send(file, row.options(*this, file));
    row.check(*this, file, result);
  }
}

TEST_F(ScannedFileUploadTest, RunEndingRefusalsPassThrough) {
  for (const int status : {401, 403, 429}) {
    SCOPED_TRACE(status);
    service().faults().add(InjectedFault::failWith("POST", "/sync/uploads/initiate", status));
    const LocalSyncMediaFile file = write("IMG_3.jpg", "three");
    const RunContext run = runContext();
    std::optional<int> thrown;
    try {
      drive(upload->uploadScannedFile(run, file, budget, newFile(file), tuning));
    } catch (const ApiException& error) {
      thrown = error.statusCode().value_or(0);
    }
    EXPECT_EQ(thrown, status);
    EXPECT_EQ(state->itemFailuresInRun, 0);
    service().faults().clear();
  }
}

// The user's own storage refusing its credentials ends the run with that
// reason: no item failure, nothing completed, no record; a storage that
// takes the bytes completes the upload.
TEST_F(ScannedFileUploadTest, OwnStorageRefusingTheCredentialsEndsTheRunWithThatReason) {
  auto storage = std::make_shared<FolderStorageTransport>(dir() / "own-storage", StorageKind::webdav);
  FolderStorageAccess access(storage);
  SyncRepository ownRepository(api(), access, *transfers, time);
  SyncCollaborators ownWith{*library->albums,
                            *library->albumsState,
                            *auth,
                            **settings,
                            ownRepository,
                            fileAccess,
                            walker,
                            network,
                            time,
                            time};
  MediaRecordSteps ownRecords(*state, ownWith, *persistence);
  ScannedFileUpload ownUpload(*state, ownWith, *persistence, ownRecords);
  onService([](SyncLibrary& library, ServiceData&) {
    library.storage.ownStorage = true;
    library.storage.kind = "webdav";
    library.storage.configured = true;
    library.storage.locationId = "loc-1";
  });
  const LocalSyncMediaFile file = write("IMG_9.jpg", std::string(4000, 'o'));
  const RunContext run = runContext();

  storage->faults.unauthorized = true;
  std::optional<DeviceStorageUnavailableReason> reason;
  try {
    drive(ownUpload.uploadScannedFile(run, file, budget, newFile(file), tuning));
  } catch (const DeviceStorageUnavailableException& error) {
    reason = error.reason();
    EXPECT_EQ(error.kind(), StorageKind::webdav);
  }
  EXPECT_EQ(reason, DeviceStorageUnavailableReason::rejectedCredentials);
  EXPECT_EQ(state->itemFailuresInRun, 0);
  EXPECT_EQ(completes(), 0u);
  EXPECT_EQ(state->recordForPath(file.path), nullptr);

  storage->faults = {};
  EXPECT_EQ(drive(ownUpload.uploadScannedFile(run, file, budget, newFile(file), tuning)),
            derivedSyncMediaId(kAlbum, "IMG_9.jpg"));
  EXPECT_EQ(completes(), 1u);
  ASSERT_NE(state->recordForPath(file.path), nullptr);
  EXPECT_EQ(puts(), 0u) << "the bytes went to the own storage, not to a signed address";
}

TEST_F(ScannedFileUploadTest, FileRewrittenWhileSentIsNotCompleted) {
  const std::string before(300'000, 'c');
  const LocalSyncMediaFile file = write("IMG_4.jpg", before);
  InjectedFault hold = InjectedFault::of(FaultKind::parkAfterBytes, "PUT", "/blob/*");
  hold.afterBytes = 1000;
  service().faults().add(hold);

  const RunContext run = runContext();
  std::optional<std::optional<std::string>> result;
  bool done = false;
  auto task = [&]() -> Task<void> {
    result = co_await upload->uploadScannedFile(run, file, budget, newFile(file), tuning);
    done = true;
  };
  spawn(task());
  ASSERT_TRUE(waitFor([&] { return service().faults().parkedCount() == 1; }));
  // Same size, other bytes, written in place while the PUT is held.
  std::ofstream(file.path, std::ios::binary | std::ios::in | std::ios::out) << std::string(300'000, 'd');
  service().faults().release();
  ASSERT_TRUE(waitFor([&] { return done; }));

  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(completes(), 0u);
  EXPECT_EQ(state->itemFailuresInRun, 1);
  EXPECT_EQ(state->recordForPath(file.path), nullptr);

  // The next run sends the new bytes.
  service().faults().clear();
  state->resetPerRun(false);
  const LocalSyncMediaFile again = fileAt(file.path);
  const std::string id = derivedSyncMediaId(kAlbum, "IMG_4.jpg");
  EXPECT_EQ(send(again, newFile(again)), id);
  EXPECT_EQ(serviceChecksum(id), sha256HexNow(file.path));
}

TEST_F(ScannedFileUploadTest, BytesTheAccountOwesAreAdoptedWithoutTransfer) {
  const LocalSyncMediaFile file = write("IMG_5.jpg", "owed bytes");
  SyncMediaManifestItem row;
  row.clientMediaId = "owed-1";
  row.clientAlbumId = kAlbum;
  row.checksumSha256 = sha256HexNow(file.path);
  row.updatedAt = SyncTime(std::chrono::seconds(1'700'000'000));
  state->putOwedDownload("owed-1", OwedDownload{row});

  EXPECT_EQ(send(file, newFile(file)), "owed-1");
  EXPECT_EQ(count("POST /sync/uploads/initiate"), 0u);
  EXPECT_TRUE(state->owedDownloads().empty());
  EXPECT_EQ(state->recordForPath(file.path)->clientMediaId, "owed-1");
  EXPECT_FALSE(budget.anyConsumed);
}

TEST_F(ScannedFileUploadTest, SecondCopyOfASyncedFileIsSkipped) {
  const LocalSyncMediaFile first = write("IMG_6.jpg", "same");
  ASSERT_TRUE(send(first, newFile(first)));
  state->scanFingerprints.insert_or_assign(first.path, first.fingerprint);
  service().log().clear();

  const LocalSyncMediaFile copy = write("IMG_6 (2).jpg", "same");
  EXPECT_EQ(send(copy, newFile(copy)), std::nullopt);
  EXPECT_EQ(state->recordForPath(copy.path), nullptr);
  EXPECT_EQ(count("POST /sync/uploads/initiate"), 0u);
}

TEST_F(ScannedFileUploadTest, TakenIdGoesStraightToTheFallback) {
  const LocalSyncMediaFile file = write("IMG_7.jpg", "seven");
  ScannedFileUploadOptions options = newFile(file);
  options.idTakenLocally = true;
  const std::string fallback = *fallbackSyncMediaId(kAlbum, "IMG_7.jpg", *sha256HexNow(file.path));
  EXPECT_EQ(send(file, options), fallback);
  EXPECT_EQ(count("POST /sync/uploads/initiate"), 1u);
}

TEST_F(ScannedFileUploadTest, TooLargeListKeepsTheNewest) {
  for (int i = 0; i < 2001; ++i) {
    LocalSyncMediaFile file;
    file.path = "/x/" + std::to_string(i);
    file.fingerprint = std::to_string(i) + "|1|1";
    upload->rememberTooLarge(file);
  }
  ASSERT_EQ(state->tooLargeFingerprints.size(), kTooLargeFingerprintsKept);
  EXPECT_EQ(state->tooLargeFingerprints.front(), "1|1|1");
  EXPECT_EQ(state->tooLargeFingerprints.back(), "2000|1|1");
}

TEST_F(ScannedFileUploadTest, ContentHashIsReadOncePerFingerprint) {
  LocalSyncMediaFile file = write("IMG_8.jpg", "first");
  const auto first = drive(records->contentHash(file));
  std::ofstream(file.path, std::ios::trunc) << "second";
  // Same fingerprint: the run's hash stands.
  EXPECT_EQ(drive(records->contentHash(file)), first);
  file = fileAt(file.path);
  file.fingerprint += "-changed";
  EXPECT_EQ(drive(records->contentHash(file)), sha256HexNow(file.path));
  fs::remove(file.path);
  file.fingerprint += "-gone";
  EXPECT_EQ(drive(records->contentHash(file)), std::nullopt);
}

TEST_F(ScannedFileUploadTest, FingerprintForPathUsesTheAlbumFolder) {
  fs::create_directories(folder / "sub");
  const LocalSyncMediaFile file = write("sub/IMG_9.jpg", "nine");
  const auto inAlbum = drive(records->fingerprintForPath(file.path, kAlbum));
  ASSERT_TRUE(inAlbum);
  EXPECT_EQ(inAlbum->substr(0, inAlbum->find('|')), "sub/IMG_9.jpg");
  const auto bare = drive(records->fingerprintForPath(file.path, "no-folder"));
  EXPECT_EQ(bare->substr(0, bare->find('|')), "IMG_9.jpg");
  EXPECT_EQ(drive(records->fingerprintForPath((folder / "none.jpg").string(), kAlbum)), std::nullopt);
}

TEST_F(ScannedFileUploadTest, AccessComingBackRedactsLocalRecords) {
  SyncMediaRecord local{.clientMediaId = "l", .albumId = kAlbum, .localPath = "/a", .fingerprint = "a|1|1"};
  SyncMediaRecord pending = local;
  pending.clientMediaId = "p";
  pending.localPath = "/p";
  pending.fingerprint = std::string(kPendingUploadFingerprint);
  SyncMediaRecord remote = local;
  remote.clientMediaId = "r";
  remote.localPath = "/r";
  remote.origin = SyncMediaOrigin::remote;
  for (const auto& record : {local, pending, remote}) state->storeRecord(record);
  state->localLibraryDirty = false;

  bool access = false;
  with->hasMediaLocationAccess = [&]() -> Task<bool> { co_return access; };
  EXPECT_FALSE(drive(records->checkMediaLocationAccess()));
  EXPECT_TRUE(state->mediaLocationAccessMissing);
  EXPECT_EQ(state->record("l")->fingerprint, "a|1|1");

  access = true;
  EXPECT_TRUE(drive(records->checkMediaLocationAccess()));
  EXPECT_FALSE(state->mediaLocationAccessMissing);
  EXPECT_TRUE(state->localLibraryDirty);
  EXPECT_EQ(state->record("l")->fingerprint, kLocationRedactedFingerprint);
  EXPECT_EQ(state->record("p")->fingerprint, kPendingUploadFingerprint);
  EXPECT_EQ(state->record("r")->fingerprint, "a|1|1");

  with->hasMediaLocationAccess = []() -> Task<bool> { throw std::runtime_error("no answer"); };
  EXPECT_TRUE(drive(records->checkMediaLocationAccess()));
  EXPECT_FALSE(drive(records->locationAccessHeld()));
}

// The drain of waiting uploads: each rule that keeps, drops or sends a file.
struct Waiting {
  const char* name;
  std::function<void(ScannedFileUploadTest&)> arrange;
  // Per file written: whether it goes up, and whether it stays waiting.
  std::vector<std::pair<bool, bool>> expected;
};

TEST_F(ScannedFileUploadTest, DrainTable) {
  const auto level3 = [](ScannedFileUploadTest& t) {
    t.budget = RunBudget{SyncTuning::forLevel(3)};
    ASSERT_EQ(t.budget.pushItemReserve, 125);
    t.budget.itemsLeft = 126;
  };
  const std::vector<Waiting> table = {
      {"everything goes at level 5", [](ScannedFileUploadTest&) {}, {{true, false}, {true, false}}},
      {"level 3 leaves 125 items to the downloads", level3, {{true, false}, {false, true}}},
      {"one file larger than the whole run goes first",
       [](ScannedFileUploadTest& t) {
         t.budget.bytesTotal = t.budget.bytesLeft = 1000;
         t.budget.pushByteReserve = 500;
       },
       {{true, false}, {false, true}}},
      {"too large for the service is dropped and reported",
       [](ScannedFileUploadTest& t) { t.state->status->maxUploadBytes = 10; },
       {{false, false}, {false, false}}},
      {"a quota of 0 checks nothing",
       [](ScannedFileUploadTest& t) {
         t.state->status->storageQuotaGb = 0;
         t.state->status->usedStorageBytes = std::int64_t{5} << 30;
       },
       {{true, false}, {true, false}}},
      {"a full quota keeps the files",
       [](ScannedFileUploadTest& t) {
         t.state->status->storageQuotaGb = 1;
         t.state->status->usedStorageBytes = std::int64_t{1} << 30;
       },
       {{false, true}, {false, true}}},
      {"an album refused as view-only keeps its files",
       [](ScannedFileUploadTest& t) { t.state->failedAlbumsInRun.insert(kAlbum); },
       {{false, true}, {false, true}}},
      {"an open manifest window keeps the files",
       [](ScannedFileUploadTest& t) { t.state->nextManifestAfterId = "m-1"; },
       {{false, true}, {false, true}}},
      {"mobile data without the setting stops the drain",
       [](ScannedFileUploadTest& t) { t.state->lastTransport = NetworkTransport::mobile; },
       {{false, true}, {false, true}}},
  };
  for (const Waiting& row : table) {
    SCOPED_TRACE(row.name);
    fresh();
    state->status = SyncStatus{};
    std::vector<LocalSyncMediaFile> files;
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
      files.push_back(write("W_" + std::to_string(i) + ".jpg", std::string(1500, static_cast<char>('a' + i))));
    }
    state->pendingUploads = files;
    row.arrange(*this);
    const RunContext run = runContext();
    drive(push->drainPendingUploads(run, budget, tuning));
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].fileName);
      EXPECT_EQ(state->recordForPath(files[i].path) != nullptr, row.expected[i].first);
      const bool waiting = std::find(state->pendingUploads.begin(), state->pendingUploads.end(), files[i]) !=
                           state->pendingUploads.end();
      EXPECT_EQ(waiting, row.expected[i].second);
    }
    EXPECT_EQ(state->itemFailuresInRun, 0);
  }
}

TEST_F(ScannedFileUploadTest, DrainDropsRawWithoutSupportAndChangedFiles) {
  state->status = SyncStatus{};
  const LocalSyncMediaFile raw = write("IMG_10.DNG", "raw bytes");
  const LocalSyncMediaFile changed = write("IMG_11.jpg", "eleven");
  const LocalSyncMediaFile gone = write("IMG_12.jpg", "twelve");
  state->pendingUploads = {raw, changed, gone};
  std::ofstream(changed.path, std::ios::app) << "more";
  fs::remove(gone.path);

  const RunContext run = runContext();
  drive(push->drainPendingUploads(run, budget, tuning));
  EXPECT_TRUE(state->pendingUploads.empty());
  EXPECT_EQ(count("POST /sync/uploads/initiate"), 0u);
  EXPECT_EQ(state->itemFailuresInRun, 0);
  EXPECT_TRUE(state->mediaRecords().empty());

  state->status->rawSupport = true;
  state->pendingUploads = {raw};
  drive(push->drainPendingUploads(run, budget, tuning));
  EXPECT_NE(state->recordForPath(raw.path), nullptr);
}

TEST_F(ScannedFileUploadTest, DrainTooLargeGivesTheOutcomeOnce) {
  state->status = SyncStatus{};
  const LocalSyncMediaFile file = write("IMG_13.jpg", "thirteen");
  state->tooLargeFingerprints = {file.fingerprint};
  state->pendingUploads = {file};
  const RunContext run = runContext();
  drive(push->drainPendingUploads(run, budget, tuning));
  EXPECT_TRUE(state->tooLargeInRun.contains(file.fingerprint));
  EXPECT_TRUE(state->pendingUploads.empty());
  EXPECT_EQ(count("POST /sync/uploads/initiate"), 0u);
}

// What one failed item does to the run.
TEST(ItemFailureTest, Table) {
  using Errors = FieldErrors;
  struct Case {
    const char* name;
    std::exception_ptr error;
    bool rethrown;
    int failures;
    bool albumFailed;
    bool blocked;
  };
  const auto api = [](std::optional<int> status, Errors errors = {},
                      std::optional<nlohmann::ordered_json> payload = {}) {
    return std::make_exception_ptr(ApiException("refused", status, std::move(errors), std::move(payload)));
  };
  const std::vector<Case> table = {
      {"own storage unusable",
       std::make_exception_ptr(
           DeviceStorageUnavailableException(DeviceStorageUnavailableReason::unreachable, StorageKind::webdav)),
       true, 0, false, false},
      {"view-only", api(403, {}, nlohmann::ordered_json{{"code", "album_view_only"}}), false, 1, true, false},
      {"storage setting", api(422, {{"storage", {"Storage is not configured."}}}), false, 0, false, true},
      {"422 without storage", api(422, {{"sizeBytes", {"Wrong."}}}), false, 1, false, false},
      {"422 with an empty storage entry", api(422, {{"storage", {}}}), false, 1, false, false},
      {"401", api(401), true, 0, false, false},
      {"403", api(403), true, 0, false, false},
      {"429", api(429), true, 0, false, false},
      {"507", api(507), true, 0, false, false},
      {"500", api(500), false, 1, false, false},
      {"unreachable", api(std::nullopt), false, 1, false, false},
      {"another failure", std::make_exception_ptr(std::runtime_error("disk")), false, 1, false, false},
  };
  for (const Case& row : table) {
    SCOPED_TRACE(row.name);
    auto state = std::make_unique<SyncEngineState>();
    bool thrown = false;
    try {
      handleItemFailure(*state, row.error, std::string("album-1"));
    } catch (...) {
      thrown = true;
    }
    EXPECT_EQ(thrown, row.rethrown);
    EXPECT_EQ(state->itemFailuresInRun, row.failures);
    EXPECT_EQ(state->failedAlbumsInRun.contains("album-1"), row.albumFailed);
    EXPECT_EQ(state->uploadsBlockedByStorage, row.blocked);
    EXPECT_EQ(state->uploadsWaitingForStorage, row.blocked);
  }
}

}  // namespace
}  // namespace lumarex::testing
