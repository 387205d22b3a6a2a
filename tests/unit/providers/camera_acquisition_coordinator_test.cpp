/*
 * Runs the camera import coordinator against a fake device whose camera roll is a folder, with the
 * albums repository, provider and settings of the fixtures behind it. A pass scans the device,
 * exports each pending asset, adds it to an album and acknowledges it, so that the next scan
 * leaves it out. The tests schedule a pass, wait until the coordinator is no longer processing,
 * and then read the device's records, the settings and the albums. Others cover resets, suspends,
 * and copies that fail across several passes and a new process.
 */
#include "providers/camera_acquisition_coordinator.hpp"

#include <chrono>
#include <functional>
#include <map>

#include "core/timers.hpp"
#include "fakes/fake_settings.hpp"
#include "support/wait.hpp"
#include "unit/media/metadata/media_test_support.hpp"
#include "unit/providers/albums/albums_provider_fixture.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using testing::waitFor;
using testing::writeFile;
namespace fs = std::filesystem;

// A camera roll in a folder: each asset exports the file of its id, unless
// it is told to fail.
class FakeDevice final : public DeviceMediaAcquisitionService {
 public:
  explicit FakeDevice(std::string folder) : folder_(std::move(folder)) {}

  std::vector<DeviceMediaAcquisitionAsset> assets;
  // Run during the export of the asset with that id. A hook that throws makes the export fail;
  // erasing the entry lets later exports succeed.
  std::map<std::string, std::function<void()>> failExport;
  // One entry per acknowledge call, in call order, so a test can check the grouping and not just
  // the final set of ids.
  std::vector<std::pair<std::vector<std::string>, std::int64_t>> acknowledged;
  std::vector<std::string> exported;
  int scans = 0;
  int resets = 0;
  // Awaited at the start of each scan, when set.
  std::function<Task<void>()> beforeScan;

  // Writes the bytes to disk as well as listing the asset, because exportAsset copies a real file.
  // The list keeps the order of the calls, which need not be the order of creation.
  void add(std::string id, std::int64_t createdAtMs, std::string bytes = "photo") {
    writeFile(folder_ + "/" + id + ".jpg", bytes);
    assets.push_back({id, DeviceMediaAcquisitionAssetType::image, createdAtMs, 0, 0});
  }

  // Leaves out what has been acknowledged, so an asset whose import failed comes back on each
  // later scan.
  Task<std::vector<DeviceMediaAcquisitionAsset>> scanForNewAssets() override {
    ++scans;
    if (beforeScan) co_await beforeScan();
    std::vector<DeviceMediaAcquisitionAsset> pending;
    for (const auto& asset : assets)
      if (!acked_.contains(asset.id)) pending.push_back(asset);
    co_return pending;
  }
  Task<std::optional<DeviceMediaHistoricalImportEstimate>> estimateHistoricalImport() override {
    co_return std::nullopt;
  }
  Task<bool> hasAcquisitionCursor() override { co_return true; }
  Task<void> acknowledgeImportedAssets(std::vector<std::string> ids, std::int64_t createdAtMs) override {
    // The ids are copied into acked_ before the vector is moved into the record on the next line;
    // the other way round the loop would find nothing.
    for (const auto& id : ids) acked_.insert(id);
    acknowledged.emplace_back(std::move(ids), createdAtMs);
    co_return;
  }
  Task<void> resetAcquisition() override {
    ++resets;
    co_return;
  }
  Task<DeviceMediaAcquisitionExport> exportAsset(std::string id) override {
    // Recorded before the failure hook runs, so exported counts attempts and includes those that
    // fail.
    exported.push_back(id);
    if (auto fail = failExport.find(id); fail != failExport.end()) fail->second();
    // A temporary copy, as a device hands out, to be deleted afterwards.
    const std::string copy = folder_ + "/.export-" + id + ".jpg";
    // Overwriting lets the same asset be exported again while an earlier temporary copy is still
    // there.
    fs::copy_file(folder_ + "/" + id + ".jpg", copy, fs::copy_options::overwrite_existing);
    co_return DeviceMediaAcquisitionExport{ImportedAsset{id + ".jpg", copy, std::nullopt}, copy};
  }
  Task<bool> hasMediaLocationAccess() override { co_return true; }
  Task<void> stopMonitoring() override { co_return; }

 private:
  std::string folder_;
  std::set<std::string> acked_;
};

// Builds the coordinator on top of the albums fixture, so imported files land in a real repository
// and the provider can be asked about them.
class CameraCoordinatorTest : public testing::AlbumsProviderTest {
 protected:
  void SetUp() override {
    AlbumsProviderTest::SetUp();
    fs::create_directories(home_ / "roll");
    device_ = std::make_unique<FakeDevice>(home_ / "roll");
    coordinator_ = std::make_unique<CameraAcquisitionCoordinator>(CameraAcquisitionCoordinator::Services{
        .device = *device_,
        .albums = *repository_,
        .albumsState = *provider_,
        .settings = *settings_,
        .openPreferences = [store = settings_.store]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; },
        .clock = time_,
        .currentLocale = [] { return std::string("de_DE.UTF-8"); },
        .buildCaptureIndex = {}});
  }
  void TearDown() override {
    // A pass may still be using the device and the repository, so it must end before the
    // coordinator goes. The null check covers a set-up that stopped early.
    if (coordinator_) EXPECT_TRUE(waitFor([&] { return !coordinator_->isProcessing(); }));
    // Destroyed ahead of the base tear-down, because the coordinator works with the repository and
    // the provider that the base fixture owns.
    coordinator_.reset();
    AlbumsProviderTest::TearDown();
  }

  void pass() {
    coordinator_->scheduleProcessing("test");
    ASSERT_TRUE(waitFor([&] { return !coordinator_->isProcessing(); }));
  }
  std::optional<std::string> failureAttempts() { return settings_.store->getString("camera.import_failure_attempts"); }
  std::vector<std::string> filesIn(const std::string& albumId) {
    std::vector<std::string> names;
    for (const auto& item : run(repository_->loadAlbumMedia(albumId))) names.push_back(fs::path(item.path).filename());
    // Sorted so that comparisons do not depend on the order in which the repository lists the
    // media.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Fixes the local time zone, since a capture time read from a file name such as
  // IMG_20240501_101112 has no zone of its own.
  testing_media::ZoneScope zone_{"UTC"};
  testing::FakeSettings settings_;
  std::unique_ptr<FakeDevice> device_;
  std::unique_ptr<CameraAcquisitionCoordinator> coordinator_;
};

// Goes through resume, suspend and dispose in turn. With the permission at notSupported no scan
// may start, and a resume after dispose must not bring the coordinator back.
TEST_F(CameraCoordinatorTest, OnTheDesktopNothingIsEverScheduled) {
  EXPECT_FALSE(coordinator_->permissionChecked());
  run(coordinator_->resume());
  EXPECT_EQ(coordinator_->permissionStatus(), DeviceMediaAcquisitionPermissionStatus::notSupported);
  EXPECT_TRUE(coordinator_->permissionChecked());
  EXPECT_FALSE(coordinator_->canRescan());
  EXPECT_FALSE(coordinator_->historyImportDialogReady());
  EXPECT_FALSE(run(coordinator_->openPermissionSettings()));
  run(coordinator_->suspend());
  run(coordinator_->resume());
  EXPECT_FALSE(coordinator_->isProcessing());
  EXPECT_EQ(coordinator_->lastScanAt(), std::nullopt);
  EXPECT_EQ(device_->scans, 0);
  // Nothing runs once suspended or disposed either.
  run(coordinator_->suspend());
  coordinator_->scheduleProcessing("test");
  coordinator_->dispose();
  run(coordinator_->resume());
  coordinator_->scheduleProcessing("test");
  EXPECT_FALSE(coordinator_->isProcessing());
  EXPECT_EQ(device_->scans, 0);
}

TEST_F(CameraCoordinatorTest, TheDesktopServiceHasNoCameraRoll) {
  IoDeviceMediaAcquisitionService service;
  EXPECT_TRUE(run(service.scanForNewAssets()).empty());
  EXPECT_EQ(run(service.estimateHistoricalImport()), std::nullopt);
  EXPECT_TRUE(run(service.hasAcquisitionCursor()));
  EXPECT_TRUE(run(service.hasMediaLocationAccess()));
  // A blank name falls back to "asset", the path loses its outer spaces, and a cleanup path that
  // was not given stays empty.
  const auto exported = DeviceMediaAcquisitionExport::fromValue(engine::Value::map(
      {{engine::Value("name"), engine::Value("  ")}, {engine::Value("path"), engine::Value(" /tmp/a.jpg ")}}));
  EXPECT_EQ(exported.asset.name, "asset");
  EXPECT_EQ(exported.asset.path, "/tmp/a.jpg");
  EXPECT_EQ(exported.cleanupPath, std::nullopt);
}

TEST_F(CameraCoordinatorTest, ResetForgetsAttemptsAndTheCameraAnswers) {
  // Seeds a failure count and both camera answers, so the empty values after the reset show
  // removal and not mere absence.
  run(settings_.store->set("camera.import_failure_attempts", std::string(R"({"a":2})")));
  run(settings_->setCameraAlbumId(std::string("cam")));
  run(settings_->setCameraHistoryImportDecision(std::string("skip")));
  run(coordinator_->resetAcquisition());
  EXPECT_EQ(failureAttempts(), std::nullopt);
  EXPECT_EQ(settings_->cameraAlbumId(), std::nullopt);
  EXPECT_EQ(settings_->cameraHistoryImportDecision(), std::nullopt);
  EXPECT_EQ(device_->resets, 1);
}

// The caller of a reset (a settings button) may go while it runs: the reset
// still forgets the attempts and the camera answers.
TEST_F(CameraCoordinatorTest, AResetWhoseCallerStopsWaitingStillForgetsEverything) {
  run(settings_.store->set("camera.import_failure_attempts", std::string(R"({"a":2})")));
  run(settings_->setCameraAlbumId(std::string("cam")));
  run(settings_->setCameraHistoryImportDecision(std::string("skip")));
  {
    TaskScope caller;
    caller.start(coordinator_->resetAcquisition());
    // The device has been reset by the time start returns. Leaving the block therefore cuts the
    // caller off in the middle of the work, with the settings still to be cleared.
    EXPECT_EQ(device_->resets, 1);
  }
  // The task went with the scope, so there is nothing left to await and the settings themselves
  // are polled.
  ASSERT_TRUE(waitFor([&] { return !settings_->cameraAlbumId() && !settings_->cameraHistoryImportDecision(); }));
  EXPECT_EQ(failureAttempts(), std::nullopt);
}

TEST_F(CameraCoordinatorTest, ASuspendDestroyedWhileItWaitsForThePassIsForgotten) {
  device_->add("a", 1'000);
  bool scanHeld = false;
  // Holds the pass inside its scan until time_ moves one second, which gives both suspends
  // something to wait for.
  device_->beforeScan = [&]() -> Task<void> {
    scanHeld = true;
    co_await delay(time_, 1s);
  };
  coordinator_->scheduleProcessing("test");
  ASSERT_TRUE(waitFor([&] { return scanHeld; }));
  bool firstResumed = false;
  bool secondResumed = false;
  // Kept in a named variable because the coroutines reach the test through this lambda's captures,
  // so it must outlive them.
  auto suspendThen = [&](bool& resumed) -> Task<void> {
    co_await coordinator_->suspend();
    resumed = true;
  };
  {
    Task<void> first = suspendThen(firstResumed);
    first.start();
  }  // destroyed while it waits for the pass
  Task<void> second = suspendThen(secondResumed);
  second.start();
  // Lets the scan go on and the pass end. Waking the destroyed first waiter here would touch a
  // freed coroutine frame, so the coordinator must have dropped it.
  time_.advance(1s);
  ASSERT_TRUE(waitFor([&] { return secondResumed; }));
  EXPECT_FALSE(firstResumed);
}

// The assets are added as b, a, c but handled by creation time and then by id: c at 1000, then a
// and b at 2000.
TEST_F(CameraCoordinatorTest, NewAssetsGoToTheCameraAlbumAndAreAcknowledgedPerCreationTime) {
  device_->add("b", 2'000);
  device_->add("a", 2'000);
  device_->add("c", 1'000);
  pass();
  EXPECT_FALSE(coordinator_->lastScanFailed());
  EXPECT_EQ(coordinator_->lastScanImported(), 3);
  ASSERT_TRUE(settings_->cameraAlbumId());
  EXPECT_EQ(filesIn(*settings_->cameraAlbumId()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  using Ack = std::pair<std::vector<std::string>, std::int64_t>;
  // An acknowledgement repeats the ids already imported for the same creation time: a alone first,
  // then a and b together. The move to a new time starts a new group.
  EXPECT_EQ(device_->acknowledged, (std::vector<Ack>{{{"c"}, 1'000}, {{"a"}, 2'000}, {{"a", "b"}, 2'000}}));
  EXPECT_EQ(settings_->cameraHistoryImportDecision(), "import");
  // The temporary copy handed out by the export is deleted once the asset is in the album.
  EXPECT_FALSE(fs::exists(home_ / "roll/.export-a.jpg"));
  // Three imported files lead to one recorded reason, so the change is reported per pass and not
  // per asset.
  EXPECT_EQ(recorded_.reasons, std::vector<std::string>{"camera-imported"});
  EXPECT_TRUE(provider_->albumById(*settings_->cameraAlbumId()));
}

TEST_F(CameraCoordinatorTest, HistoryAssetsAlreadyInTheLibraryAreClaimedNotCopied) {
  const Album trip = makeAlbum("Trip");
  writeFile(album("Trip") + "/IMG_20240501_101112.jpg", "old photo");
  const std::int64_t taken = (1'714'558'272LL) * 1000;  // 2024-05-01 10:11:12 UTC
  // The cutoff lies one minute after the capture time, so both assets, taken then and five seconds
  // earlier, count as history.
  run(settings_.store->set("settings.camera_history_import_cutoff", std::int64_t{taken + 60'000}));
  // The cutoff was written straight to the store, so the settings must load again to see it.
  run(settings_->load());
  device_->add("old", taken);
  device_->add("older", taken - 5'000);
  pass();
  // "old" has the same capture time as the file in Trip and is claimed without an export. "older"
  // matches nothing and is copied.
  EXPECT_EQ(device_->exported, std::vector<std::string>{"older"});
  EXPECT_EQ(coordinator_->lastScanSkippedExisting(), 1);
  EXPECT_EQ(coordinator_->lastScanImported(), 1);
  ASSERT_TRUE(settings_->cameraHistoryAlbumId());
  EXPECT_EQ(provider_->albumById(*settings_->cameraHistoryAlbumId())->title, "iPhone");
  EXPECT_EQ(filesIn(*settings_->cameraHistoryAlbumId()), std::vector<std::string>{"older.jpg"});
  // The claimed asset is acknowledged as well as the copied one; otherwise each scan would offer
  // it again.
  EXPECT_EQ(device_->acknowledged.size(), 2u);
}

TEST_F(CameraCoordinatorTest, AFailingCopyIsCountedAndRetriedAtMostThreeTimesPerProcess) {
  device_->add("bad", 1'000);
  device_->add("good", 2'000);
  device_->failExport["bad"] = [] { throw std::runtime_error("device busy"); };
  pass();
  EXPECT_TRUE(coordinator_->lastScanFailed());
  EXPECT_EQ(coordinator_->lastScanImported(), 0);
  // "bad" is older and comes first. Its failure ends the pass, so "good" is neither imported nor
  // acknowledged.
  EXPECT_TRUE(device_->acknowledged.empty());
  EXPECT_EQ(failureAttempts(), R"({"bad":1})");
  pass();
  pass();
  EXPECT_EQ(failureAttempts(), R"({"bad":3})");
  // The fourth pass of this process stops before the asset.
  pass();
  // Three exports after four passes: the last one tried neither the failing asset nor the one
  // behind it.
  EXPECT_EQ(device_->exported.size(), 3u);
  EXPECT_TRUE(coordinator_->lastScanFailed());

  // The next process tries it again; a success forgets its count.
  device_->failExport.erase("bad");
  coordinator_.reset();
  // The stored count is still 3, yet the new coordinator tries the asset again, because the limit
  // counts attempts within one process.
  coordinator_ = std::make_unique<CameraAcquisitionCoordinator>(CameraAcquisitionCoordinator::Services{
      .device = *device_,
      .albums = *repository_,
      .albumsState = *provider_,
      .settings = *settings_,
      .openPreferences = [store = settings_.store]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; },
      .clock = time_,
      .currentLocale = {},
      .buildCaptureIndex = {}});
  pass();
  EXPECT_FALSE(coordinator_->lastScanFailed());
  EXPECT_EQ(coordinator_->lastScanImported(), 2);
  // The whole entry is removed once no failing asset is left, instead of staying behind as an
  // empty map.
  EXPECT_EQ(failureAttempts(), std::nullopt);
}

}  // namespace
}  // namespace lumarex
