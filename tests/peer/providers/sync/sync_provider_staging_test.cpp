// What the engine's load does with the download staging folder: half-written
// downloads of an earlier session go, newer files stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "services/sync/sync_staging_files.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(SyncProviderTest, LoadSweepsStaleDownloadsFromTheStagingFolder) {
  const fs::path cache = fs::path(library->albumsFolder()).parent_path() / "staging-cache";
  const fs::path folder = cache / "sync_downloads";
  fs::create_directories(folder);
  auto staging = std::make_shared<SyncStagingFiles>(cache, cache / "tmp", time);
  // Times around the moment the staging object was made, on the manual clock.
  const auto wall = [&](std::chrono::seconds offset) { return std::chrono::file_clock::from_sys(time.now() + offset); };
  std::ofstream(folder / "left.jpg") << "x";
  fs::last_write_time(folder / "left.jpg", wall(-std::chrono::hours(1)));
  std::ofstream(folder / "newer.jpg") << "x";
  fs::last_write_time(folder / "newer.jpg", wall(std::chrono::hours(1)));

  IoLocalSyncFileAccess stagedAccess(staging);
  engine = std::make_unique<SyncProvider>(*library->albums, *library->albumsState, *auth, nullptr, **settings,
                                          *syncRepository,
                                          SyncPlatform{library->boxes, stagedAccess, scanner, network, time, time});
  drive(engine->load());
  EXPECT_FALSE(fs::exists(folder / "left.jpg"));
  EXPECT_TRUE(fs::exists(folder / "newer.jpg"));
  engine.reset();
}

}  // namespace
}  // namespace lumarex::testing
