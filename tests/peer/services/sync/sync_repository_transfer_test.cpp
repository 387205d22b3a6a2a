// The repository's upload protocol and downloads against the loopback
// service, with own storage in a local folder: the body it sends, the
// service's refusals as the caller sees them, and the translation of every
// transfer failure.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/async.hpp"
#include "fakes/folder_device_storage.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/fault_table.hpp"
#include "service/sync_state.hpp"
#include "service/test_service_fixture.hpp"
#include "services/http/service_url.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/sync_repository.hpp"
#include "services/sync/sync_transfer_errors.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_service::FaultKind;
using test_service::InjectedFault;
using test_service::ServiceData;
using test_service::SyncLibrary;
using test_service::SyncState;
using Json = ApiClient::Json;

// The repository is given both routes for media: the signed-URL client against the loopback
// service, and a folder in place of the user's own storage. library() and useOwnStorage() shape
// what the service believes about the account, the flags on storage_ and access_ make the folder
// side fail, and the fault table holds or drops requests. The tests then check which exception
// each failure becomes.
class RepositoryTransferTest : public ServiceClientTest {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    test_service::SeededAccount seeded;
    seeded.email = "repository@example.org";
    token_ = service().state().createSignedInAccount(seeded, "laptop");
    accountId_ =
        service().state().with([](ServiceData& data) { return data.accountByEmail("repository@example.org")->id; });
    // The fixture keeps a share of the transport the access hands out, so a test can set its
    // faults and read its contacts while the repository uses it.
    storage_ = std::make_shared<FolderStorageTransport>(dir() / "own-storage", StorageKind::webdav);
    access_ = std::make_unique<FolderStorageAccess>(storage_);
    transfers_ =
        std::make_unique<IoSyncMediaTransferClient>(endpointOf(service(), service().caFile()), clock_, timers_, 100ms);
    repository_ = std::make_unique<SyncRepository>(api(), *access_, *transfers_, clock_);
  }
  void TearDown() override {
    // The repository was built on the transfer client and the base fixture's API client, so it
    // goes first and both are still there. The access and the folder storage follow with the
    // members.
    repository_.reset();
    transfers_.reset();
    ServiceClientTest::TearDown();
  }

  // Runs the change inside the state's accessor. It passes the whole service data along with the
  // account's library, because some settings, such as the quota, sit on the account.
  void library(const std::function<void(SyncLibrary&, ServiceData&)>& change) {
    service().state().with([&](ServiceData& data) { change(data.area<SyncState>().library(accountId_), data); });
  }

  // Switches the account to its own storage at location "loc-1". A request that names another
  // location then conflicts, and passing false gives an account that chose own storage without
  // setting it up.
  void useOwnStorage(bool configured = true) {
    library([configured](SyncLibrary& library, ServiceData&) {
      library.storage.ownStorage = true;
      library.storage.kind = "webdav";
      library.storage.configured = configured;
      library.storage.locationId = "loc-1";
    });
  }

  fs::path writeFile(const std::string& name, std::size_t size) {
    // Seeded with the size, so equal sizes give equal bytes on each run.
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(dir() / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return dir() / name;
  }

  SyncUploadRequest requestFor(const std::string& mediaId, const fs::path& file) {
    // expectNew, locationId and quickHash are left unset; a test that needs one of them sets it on
    // the result.
    SyncUploadRequest request;
    request.token = token_;
    request.clientAlbumId = "album1";
    request.clientMediaId = mediaId;
    request.originalFilename = file.filename().string();
    request.mediaKind = "image";
    request.mimeType = "image/jpeg";
    request.sizeBytes = static_cast<std::int64_t>(fs::file_size(file));
    request.checksumSha256 = sha256HexNow(file.string());
    request.clientUpdatedAt = "2026-01-02T03:04:05Z";
    return request;
  }

  // Initiates, sends and completes `file` as `mediaId`.
  SyncMediaManifestItem upload(const std::string& mediaId, const fs::path& file) {
    const SyncUploadTarget target = runUntilComplete(repository_->initiateUpload(requestFor(mediaId, file)));
    // The target from initiate carries everything the transfer needs, and its session id ties the
    // completion to it. The digest returned here is dropped, since the manifest item is what the
    // caller checks.
    runUntilComplete(repository_->uploadToSignedUrl(fs::file_size(file), {}, "image/jpeg", file, target));
    return runUntilComplete(repository_->completeUpload(token_, target.uploadSessionId));
  }

  SyncDownloadTarget downloadTarget(const std::string& mediaId) {
    Json body = Json::object();
    body["clientMediaIds"] = Json::array({mediaId});
    // Asks the API directly and not through the repository, so the download tests do not depend on
    // its reading of links.
    const Json entry =
        runUntilComplete(api().post(api().uri("/sync/media/download-urls"), body, token_))["data"]["urls"][0];
    SyncDownloadTarget target;
    target.clientMediaId = mediaId;
    // A null address leaves url unset, and the target can then only be served by its object key.
    if (entry["url"].is_string()) target.url = entry["url"].get<std::string>();
    target.objectKey = entry["objectKey"].get<std::string>();
    // The optional is dereferenced unchecked, so the service has to answer with a kind that
    // StorageKindWire knows.
    target.storageKind = *StorageKindWire::fromName(entry["storageKind"].get<std::string>());
    return target;
  }

  // Returns the expected exception, or nullopt with a recorded test failure if the call succeeded
  // or threw another standard exception. Callers assert on the result first.
  template <typename E, typename T>
  static std::optional<E> failureOf(Task<T> task) {
    try {
      runUntilComplete(std::move(task));
    } catch (const E& error) {
      return error;
    } catch (const std::exception& other) {
      ADD_FAILURE() << "another failure: " << other.what();
      return std::nullopt;
    }
    ADD_FAILURE() << "the call succeeded";
    return std::nullopt;
  }

  SystemClock clock_;
  GLibTimers timers_;
  std::string token_;
  std::int64_t accountId_ = 0;
  // Declared before what is built on it: members are destroyed in reverse, so the access and the
  // repository go before the transport's last share here.
  std::shared_ptr<FolderStorageTransport> storage_;
  std::unique_ptr<FolderStorageAccess> access_;
  std::unique_ptr<IoSyncMediaTransferClient> transfers_;
  std::unique_ptr<SyncRepository> repository_;
};

TEST_F(RepositoryTransferTest, SignedUploadAndDownloadRoundTrip) {
  const fs::path file = writeFile("IMG_1.jpg", 700'001);
  const SyncMediaManifestItem item = upload("m1", file);
  EXPECT_EQ(item.clientMediaId, "m1");
  EXPECT_EQ(item.checksumSha256, sha256HexNow(file.string()));

  const auto initiate = service().log().calls("POST /sync/uploads/initiate");
  ASSERT_EQ(initiate.size(), 1u);
  std::vector<std::string> keys;
  const Json sent = Json::parse(initiate[0].body);
  for (const auto& [key, value] : sent.items()) keys.push_back(key);
  // The JSON type keeps insertion order, so this checks the order of the fields as well as the
  // set. quickHash is sent although the request never sets it.
  EXPECT_EQ(keys, (std::vector<std::string>{"clientAlbumId", "clientMediaId", "originalFilename", "mediaKind",
                                            "mimeType", "sizeBytes", "checksumSha256", "quickHash", "clientUpdatedAt"}))
      << "in order; expectNew and locationId only when set";

  // The "staging" directory does not exist yet; the download has to create it.
  const fs::path into = dir() / "staging" / "1-1.jpg";
  const auto written = runUntilComplete(repository_->downloadToFile(700'001, {}, downloadTarget("m1"), into));
  EXPECT_EQ(sha256HexNow(into.string()), sha256HexNow(file.string()));
  EXPECT_EQ(written, sha256HexNow(into.string())) << "a signed download hashes what it writes";
}

TEST_F(RepositoryTransferTest, InitiateRefusalsReachTheCallerAsTheServiceSentThem) {
  const fs::path file = writeFile("IMG_1.jpg", 1000);
  // A completed item under this id gives the "exists already" case something to collide with.
  upload("taken", file);
  struct Case {
    const char* name;
    // Brings about the refusal by changing the request, the account's library or the fault table,
    // whichever the case needs.
    std::function<void(SyncUploadRequest&)> prepare;
    int status;
    std::function<void(const ApiException&)> expect;
  };
  const std::vector<Case> cases = {
      {"too large", [&](SyncUploadRequest&) { library([](SyncLibrary& l, ServiceData&) { l.maxUploadBytes = 10; }); },
       413, [](const ApiException& e) { EXPECT_TRUE(SyncRepository::isFileTooLarge(e)); }},
      {"location mismatch",
       [&](SyncUploadRequest& r) {
         // The account is at "loc-1", so a request for "loc-2" is refused before any bytes move.
         useOwnStorage();
         r.locationId = "loc-2";
       },
       409, [](const ApiException& e) { EXPECT_TRUE(SyncRepository::isStorageLocationMismatch(e)); }},
      {"exists already",
       [](SyncUploadRequest& r) {
         r.clientMediaId = "taken";
         // Asks the service to refuse an id it already holds. This is the second 409 in the table,
         // so isStorageLocationMismatch has to tell the two apart, and the payload has to name the
         // item.
         r.expectNew = true;
       },
       409,
       [](const ApiException& e) {
         EXPECT_FALSE(SyncRepository::isStorageLocationMismatch(e));
         EXPECT_EQ((*e.payload())["data"]["clientMediaId"], "taken");
       }},
      {"storage full",
       [&](SyncUploadRequest&) {
         library([this](SyncLibrary& l, ServiceData& data) {
           // 1 << 30 is 1,073,741,824 bytes in use against a quota of 1 GB, so not even the
           // 1000-byte file fits.
           l.usedBytesOverride = std::int64_t(1) << 30;
           data.account(accountId_)->storageQuotaGb = 1;
         });
       },
       507, [](const ApiException& e) { EXPECT_FALSE(SyncRepository::isFileTooLarge(e)); }},
      {"storage not configured", [&](SyncUploadRequest&) { useOwnStorage(false); }, 422,
       [](const ApiException& e) {
         // ASSERT returns only from this lambda, which is enough to keep the next line from
         // indexing an empty list.
         ASSERT_FALSE(e.fieldErrors().empty());
         EXPECT_EQ(e.fieldErrors()[0].first, "storage");
       }},
      {"view-only album",
       [&](SyncUploadRequest&) {
         library([](SyncLibrary& l, ServiceData&) {
           // The uploaded item names album1, so making the account a viewer of that album is
           // enough for the refusal.
           l.albums["album1"].clientAlbumId = "album1";
           l.albums["album1"].sharedRole = "viewer";
         });
       },
       403, [](const ApiException& e) { EXPECT_EQ((*e.payload())["code"], "album_view_only"); }},
      {"signed out", [](SyncUploadRequest& r) { r.token = "not-a-token"; }, 401, [](const ApiException&) {}},
      {"rate limited",
       [&](SyncUploadRequest&) {
         service().faults().add(InjectedFault::of(FaultKind::rateLimit, "POST", "/sync/uploads/initiate"));
       },
       429, [](const ApiException&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case set up. The 1 GB quota stays on the account, but once the
    // usage override is gone a 1000-byte file fits again.
    library([](SyncLibrary& l, ServiceData&) {
      l.maxUploadBytes.reset();
      l.usedBytesOverride.reset();
      l.storage = {};
      l.albums.erase("album1");
    });
    // Clears any fault a previous case left, before prepare can add one of its own.
    service().faults().clear();
    SyncUploadRequest request = requestFor("m2", file);
    c.prepare(request);
    const auto failure = failureOf<ApiException>(repository_->initiateUpload(request));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), c.status);
    c.expect(*failure);
  }
  service().faults().clear();
  // Here the connection is dropped without any answer, so there is no refusal to pass on and the
  // client's own "unreachable" message has to appear.
  service().faults().add(InjectedFault::of(FaultKind::drop, "POST", "/sync/uploads/initiate"));
  const auto dropped = failureOf<ApiException>(repository_->initiateUpload(requestFor("m3", file)));
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->message(), ApiException::kUnreachable);
}

TEST_F(RepositoryTransferTest, OwnStorageUploadsGoByObjectKeyAndFailuresAreTranslated) {
  useOwnStorage();
  const fs::path file = writeFile("IMG_2.jpg", 50'000);
  const SyncUploadTarget target = runUntilComplete(repository_->initiateUpload(requestFor("m1", file)));
  // Own storage gets no signed address: the object key and the storage kind are all the upload has
  // to go by.
  ASSERT_FALSE(target.uploadUrl);
  EXPECT_EQ(target.storageKind, StorageKind::webdav);
  EXPECT_EQ(runUntilComplete(repository_->uploadToSignedUrl(50'000, {}, "image/jpeg", file, target)), std::nullopt)
      << "own storage gives no digest: the caller reads the file";
  // The key the service assigned is the place in the folder where the bytes must be.
  EXPECT_EQ(sha256HexNow(storage_->pathOf(target.objectKey).string()), sha256HexNow(file.string()));

  struct Case {
    const char* name;
    std::function<void(SyncUploadTarget&)> prepare;
    std::string message;  // an ApiException's; empty: unavailable
    // Decides which exception type is expected: with a reason it is
    // DeviceStorageUnavailableException, without one an ApiException that carries the message
    // above.
    std::optional<DeviceStorageUnavailableReason> reason;
    // Whether the transport notes a contact. Only the short write does: the other cases fail
    // without one, including those where the folder itself refuses or stalls.
    bool reachesStorage = false;
  };
  const std::vector<Case> cases = {
      {"credentials refused", [this](SyncUploadTarget&) { storage_->faults.unauthorized = true; }, "",
       DeviceStorageUnavailableReason::rejectedCredentials},
      {"refused otherwise", [this](SyncUploadTarget&) { storage_->faults.refuse = true; },
       "The storage refused the request.", std::nullopt},
      {"stalled", [this](SyncUploadTarget&) { storage_->faults.stall = true; }, "The upload timed out.", std::nullopt},
      {"stored short", [this](SyncUploadTarget&) { storage_->faults.shortWrite = true; },
       "The stored size does not match.", std::nullopt, true},
      {"no credentials",
       [this](SyncUploadTarget&) { access_->unavailable = DeviceStorageUnavailableReason::missingCredentials; }, "",
       DeviceStorageUnavailableReason::missingCredentials},
      {"unsafe key", [](SyncUploadTarget& t) { t.objectKey = "media/../../etc/passwd"; },
       "Refusing to touch an unsafe object key.", std::nullopt},
      {"service storage without an address", [](SyncUploadTarget& t) { t.storageKind = StorageKind::s3; },
       "The upload target names no address.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a working storage. The contacts go too, because the successful upload
    // above and earlier cases leave entries that would upset the last check.
    storage_->faults = {};
    storage_->contacts.clear();
    access_->unavailable.reset();
    // Changed on a copy, so an altered key or kind does not reach the next case.
    SyncUploadTarget changed = target;
    c.prepare(changed);
    if (c.reason) {
      const auto failure = failureOf<DeviceStorageUnavailableException>(
          repository_->uploadToSignedUrl(50'000, {}, "image/jpeg", file, changed));
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->reason(), *c.reason);
      EXPECT_EQ(failure->kind(), StorageKind::webdav);
    } else {
      const auto failure =
          failureOf<ApiException>(repository_->uploadToSignedUrl(50'000, {}, "image/jpeg", file, changed));
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->message(), c.message);
      // No status, because the failure came from the storage and a caller would take a status for
      // the service's own.
      EXPECT_FALSE(failure->statusCode());
    }
    // Compared as equal, so an unexpected contact fails just as an absent one does.
    EXPECT_EQ(!storage_->contacts.empty(), c.reachesStorage);
  }
}

TEST_F(RepositoryTransferTest, SignedUploadFailuresAreTranslated) {
  const fs::path file = writeFile("IMG_3.jpg", 300'000);
  SyncUploadTarget target = runUntilComplete(repository_->initiateUpload(requestFor("m1", file)));

  // A 403 from the storage carries its message, not a status of the service.
  SyncUploadTarget unsigned_ = target;
  // Points at the blob path but leaves out the signature that the service's own address carries,
  // so the storage answers 403.
  unsigned_.uploadUrl = service().origin() + "/blob/" + target.uploadSessionId;
  const auto rejected =
      failureOf<ApiException>(repository_->uploadToSignedUrl(300'000, {}, "image/jpeg", file, unsigned_));
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->message(), "The signed upload was rejected by the storage service.");
  EXPECT_FALSE(rejected->statusCode());

  SyncUploadTarget local = target;
  local.uploadUrl = "file://" + file.string();
  // A bad address is the one failure here that is not turned into an ApiException;
  // InvalidServiceUrl passes through as it is.
  EXPECT_TRUE(failureOf<InvalidServiceUrl>(repository_->uploadToSignedUrl(300'000, {}, "image/jpeg", file, local)));

  InjectedFault hold = InjectedFault::of(FaultKind::parkAfterBytes, "PUT", "/blob/*");
  hold.afterBytes = 1000;
  service().faults().add(hold);
  SyncTransferLimits limits;
  // The hold after 1000 of 300,000 bytes leaves the upload without progress, and this limit ends
  // it after a second. The caller sees the same message as for any other upload time-out.
  limits.stallLimit = 1s;
  const auto stalled =
      failureOf<ApiException>(repository_->uploadToSignedUrl(300'000, limits, "image/jpeg", file, target));
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->message(), "The upload timed out.");
  // Lets the parked request go so that it is not still held when the fixture is torn down.
  service().faults().release();
}

TEST_F(RepositoryTransferTest, FailedDownloadsLeaveNoFileAndAreTranslated) {
  const fs::path file = writeFile("IMG_4.jpg", 400'000);
  upload("m1", file);
  const SyncDownloadTarget signedTarget = downloadTarget("m1");
  const fs::path into = dir() / "staging" / "x.jpg";

  SyncDownloadTarget missing = signedTarget;
  missing.url = service().origin() + "/bytes/missing";
  const auto notFound = failureOf<ApiException>(repository_->downloadToFile(400'000, {}, missing, into));
  ASSERT_TRUE(notFound);
  EXPECT_EQ(notFound->message(), "The synced media could not be downloaded.");
  // The storage's 404 travels in the payload while statusCode stays empty, so it cannot be
  // mistaken for a 404 from the API.
  EXPECT_EQ(notFound->payload(), Json({{"storageStatus", 404}}));
  EXPECT_FALSE(notFound->statusCode());
  EXPECT_FALSE(fs::exists(into));

  // Declares 1000 bytes for an item of 400,000. The transfer must stop at the excess and remove
  // what it has written.
  const auto tooLong = failureOf<ApiException>(repository_->downloadToFile(1000, {}, signedTarget, into));
  ASSERT_TRUE(tooLong) << "a body longer than declared is cut";
  EXPECT_FALSE(fs::exists(into));

  InjectedFault hold = InjectedFault::of(FaultKind::parkAfterBytes, "GET", "/blob/*");
  hold.afterBytes = 1000;
  const int fault = service().faults().add(hold);
  SyncTransferLimits limits;
  limits.stallLimit = 1s;
  const auto stalled = failureOf<ApiException>(repository_->downloadToFile(400'000, limits, signedTarget, into));
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->message(), "The download timed out.");
  EXPECT_FALSE(fs::exists(into));
  // Removed before the release, so the fault cannot catch another request.
  service().faults().remove(fault);
  service().faults().release();

  // No address is set, so the kind sends this download to the folder storage, although the account
  // was never switched to own storage. An absent object is reported there with the same 404
  // payload as on the signed route.
  SyncDownloadTarget own;
  own.clientMediaId = "m1";
  own.storageKind = StorageKind::webdav;
  own.objectKey = "media/1/2/missing";
  const auto ownMissing = failureOf<ApiException>(repository_->downloadToFile(10, {}, own, into));
  ASSERT_TRUE(ownMissing);
  EXPECT_EQ(ownMissing->payload(), Json({{"storageStatus", 404}}));
  // The same target now fails on its credentials, and that has to arrive as its own exception
  // type, not as an absent file.
  storage_->faults.unauthorized = true;
  const auto refused = failureOf<DeviceStorageUnavailableException>(repository_->downloadToFile(10, {}, own, into));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason(), DeviceStorageUnavailableReason::rejectedCredentials);
  EXPECT_FALSE(fs::exists(into));
}

TEST_F(RepositoryTransferTest, CancelActiveTransfersEndsADownloadAndDropsTheTransport) {
  const fs::path file = writeFile("IMG_5.jpg", 400'000);
  upload("m1", file);
  InjectedFault hold = InjectedFault::of(FaultKind::parkAfterBytes, "GET", "/blob/*");
  hold.afterBytes = 1000;
  service().faults().add(hold);
  const fs::path into = dir() / "staging" / "cancelled.jpg";
  Task<std::optional<std::string>> download = repository_->downloadToFile(400'000, {}, downloadTarget("m1"), into);
  download.start();
  // Cancelling is only meaningful once the download is really under way, so the test waits until
  // the service holds it.
  ASSERT_TRUE(waitFor([&] { return service().faults().parkedCount() == 1; }));
  repository_->cancelActiveTransfers();
  const auto failure = failureOf<ApiException>(std::move(download));
  ASSERT_TRUE(failure);
  // This wording differs from both the time-out and the refused download, so a cancelled transfer
  // can be told from them.
  EXPECT_EQ(failure->message(), "Unable to download synced media.");
  EXPECT_FALSE(fs::exists(into));
  // The download ran over a signed address, yet the cancel also drops the device storage
  // transport, exactly once, and closes it.
  EXPECT_EQ(access_->drops, 1);
  EXPECT_TRUE(storage_->closed);
  service().faults().release();
}

// A repository given time limits of its own ends by them what the service
// holds: the status call by its client's time-out, a manifest page by the
// manifest's, and a transfer by the transfer time-out, however large the file
// and however far off its stall limit.
TEST_F(RepositoryTransferTest, ItsOwnTimeLimitsEndAHeldCall) {
  // Item, download address and upload session are prepared with the ordinary repository, before
  // any fault is added and before the short limits apply.
  const fs::path file = writeFile("IMG_6.jpg", 300'000);
  upload("m1", file);
  const SyncDownloadTarget fetched = downloadTarget("m1");
  const fs::path sent = writeFile("IMG_7.jpg", 300'000);
  const SyncUploadTarget sending = runUntilComplete(repository_->initiateUpload(requestFor("m2", sent)));
  HttpClient http(endpointOf(service(), service().caFile()));
  // The one-second limit of this client is what ends the status call; the manifest and the
  // transfers get theirs from SyncTimeLimits below.
  ApiClient quick(http, 1s);
  SyncRepository limited(quick, *access_, *transfers_, clock_, SyncTimeLimits{.manifest = 1s, .transfer = 1s});
  SyncTransferLimits patient;
  // Ten minutes against a transfer limit of one second: if only the stall limit counted, the held
  // transfers would go on far beyond the test.
  patient.stallLimit = 600s;
  const fs::path into = dir() / "staging" / "held.jpg";

  // The switch below picks the call by this value, and failureOf deduces the result type anew for
  // each of them.
  enum class Call { status, manifest, upload, download };
  const struct {
    Call call;
    const char* method;
    const char* path;
    const char* message;
  } cases[] = {
      {Call::status, "GET", "/sync/status", ApiException::kTimedOut},
      {Call::manifest, "GET", "/sync/manifest", ApiException::kTimedOut},
      {Call::upload, "PUT", "/blob/*", "The upload timed out."},
      {Call::download, "GET", "/blob/*", "The download timed out."},
  };
  for (const auto& each : cases) {
    const bool transfer = each.call == Call::upload || each.call == Call::download;
    // Transfers are held once bytes have flowed, so the limit must also end one that has begun.
    // The status and manifest calls are parked with no answer.
    InjectedFault hold =
        InjectedFault::of(transfer ? FaultKind::parkAfterBytes : FaultKind::park, each.method, each.path);
    hold.afterBytes = 1000;
    const int fault = service().faults().add(hold);
    std::optional<ApiException> failure;
    switch (each.call) {
      case Call::status:
        failure = failureOf<ApiException>(limited.fetchStatus(token_));
        break;
      case Call::manifest:
        failure = failureOf<ApiException>(limited.fetchManifest(token_, {}));
        break;
      case Call::upload:
        failure = failureOf<ApiException>(limited.uploadToSignedUrl(300'000, patient, "image/jpeg", sent, sending));
        break;
      case Call::download:
        failure = failureOf<ApiException>(limited.downloadToFile(300'000, patient, fetched, into));
        break;
    }
    ASSERT_TRUE(failure) << each.method << " " << each.path;
    EXPECT_EQ(failure->message(), each.message) << each.method << " " << each.path;
    // No answer arrived in time, so there is no status to report, for API calls and transfers
    // alike.
    EXPECT_FALSE(failure->statusCode());
    // Clears the way for the next case; the blob path is held twice, by PUT and then by GET.
    service().faults().remove(fault);
    service().faults().release();
  }
  // Only the download case writes here, and its partial file must be gone after the time-out.
  EXPECT_FALSE(fs::exists(into));
}

}  // namespace
}  // namespace lumarex::testing
