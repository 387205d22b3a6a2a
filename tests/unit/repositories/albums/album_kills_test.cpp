// Moves and imports killed at every step that leaves something on disk; the
// next start must find every photo in exactly one place, whole, with its
// modification time, and no leftovers of the cut-short run.
#include <glib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "unit/repositories/albums/album_store_fixture.hpp"
#include "unit/repositories/albums/child_test_run.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

constexpr const char* kKillVariable = "LUMAREX_LIBRARY_KILL";
constexpr const char* kTableVariable = "LUMAREX_LIBRARY_KILL_TABLE";
// Photos last changed two days ago, so a copy stamped "now" shows.
constexpr std::int64_t kTwoDaysAgoFromNow = 48 * 3600;

enum class Work { move, import };

struct Table {
  Work work;
  // Album "B" (the destination) on a file system of its own.
  bool acrossFileSystems;
  // Enough photos that the run has at least 20 steps to be killed at.
  int photos;
};

std::string photoBytes(int i) {
  return "photo " + std::to_string(i) + std::string(4096 * i, static_cast<char>('a' + i % 26));
}

std::string photoName(int i) {
  return std::to_string(i) + ".jpg";
}

// The album store of one run of the app over the library in `root`:
// "albums" holds album folders "A" and "B", "support" the app's data.
struct LibraryRun {
  explicit LibraryRun(const fs::path& root, storage_files::DiskStepHook onDiskStep = {}) {
    opener.rootAt((root / "support").string());
    IoAlbumStorageBackend::Options options;
    options.supportDirectory = (root / "support").string();
    options.onDiskStep = std::move(onDiskStep);
    auto counting = std::make_unique<testing::CountingBackend>(options);
    backend = counting.get();
    AlbumRepositoryOptions repositoryOptions;
    repositoryOptions.defaultFolder =
        [pictures = (root / "Pictures/Lumarex").string()]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, pictures};
    };
    const std::string albums = (root / "albums").string();
    repository = std::make_unique<AlbumRepository>(
        opener, std::move(counting), time, [albums] { return std::optional(albums); }, repositoryOptions);
  }

  Album album(const std::string& title) {
    const auto albums = runUntilComplete(repository->loadAlbums());
    const auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.title == title; });
    if (it == albums.end()) throw std::runtime_error("no album " + title);
    return *it;
  }

  AppInstanceLock lock;
  AppBoxOpener opener{lock};
  ManualTime time;
  testing::CountingBackend* backend = nullptr;
  std::unique_ptr<AlbumRepository> repository;
};

// "<root>|<move or import>|<k>": the child runs the work and ends itself at
// its k-th step.
TEST(LibraryKillChild, WorksUntilKilled) {
  const char* value = std::getenv(kKillVariable);
  if (!value) GTEST_SKIP() << "runs inside the LibraryKills tables";
  const std::string text = value;
  const auto first = text.find('|');
  const auto second = text.find('|', first + 1);
  const fs::path root = text.substr(0, first);
  const bool moves = text.substr(first + 1, second - first - 1) == "move";
  const int killAt = std::stoi(text.substr(second + 1));
  std::atomic<int> steps = 0;
  const auto step = [&](std::string_view) {
    if (++steps == killAt) ::kill(::getpid(), SIGKILL);
  };
  LibraryRun app(root, step);
  app.backend->onFileStep = step;
  const Album target = app.album("B");
  if (moves) {
    const Album source = app.album("A");
    auto items = runUntilComplete(app.repository->loadAlbumMedia(source.id));
    std::erase_if(items, [](const AlbumMediaItem& item) { return item.fileName == "a.jpg"; });
    const auto outcome = runUntilComplete(app.repository->moveLocalFilesToAlbum(items, {}, target.id));
    EXPECT_TRUE(outcome.failed.empty());
  } else {
    std::vector<ImportedAsset> assets;
    for (const auto& entry : fs::directory_iterator(root / "outside"))
      assets.push_back({entry.path().filename().string(), entry.path().string(), std::nullopt});
    runUntilComplete(app.repository->importFiles(assets, target.id, std::nullopt, false));
  }
  std::cout << "steps: " << steps << "\n";
}

using testing::ChildEnd;

ChildEnd runKilledChild(const std::string& value) {
  return testing::runKillableTestInChild("LibraryKillChild.WorksUntilKilled", kKillVariable, value);
}

std::int64_t modifiedSeconds(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mtim.tv_sec;
}

// The regular files of `folder` whose names are hidden: what a cut-short
// run left and the start did not clear.
std::vector<std::string> hiddenFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) names.push_back(name);
  }
  return names;
}

void layOut(const fs::path& root, const Table& table, std::int64_t stamped) {
  writeFile((root / "albums/A/a.jpg").string(), "album A");
  writeFile((root / "albums/B/b.jpg").string(), "album B");
  const fs::path from = table.work == Work::move ? root / "albums/A" : root / "outside";
  for (int i = 1; i <= table.photos; ++i) {
    writeFile((from / photoName(i)).string(), photoBytes(i));
    testing::setModifiedAt((from / photoName(i)).string(), stamped);
  }
  fs::create_directories(root / "support");
}

// Kills the work at its 1st, 2nd, … step until a run gets through.
void runTable(const fs::path& scratch, const Table& table) {
  const std::string work = table.work == Work::move ? "move" : "import";
  const std::int64_t stamped =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
      kTwoDaysAgoFromNow;
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE(work + (table.acrossFileSystems ? " across file systems" : "") + ", killed at step " +
                 std::to_string(k));
    const fs::path root = scratch / (work + std::to_string(k));
    fs::create_directories(root / "albums/B");
    if (table.acrossFileSystems)
      ASSERT_EQ(::mount("tmpfs", (root / "albums/B").c_str(), "tmpfs", 0, "size=16m"), 0) << std::strerror(errno);
    layOut(root, table, stamped);
    const auto end = runKilledChild(root.string() + "|" + work + "|" + std::to_string(k));
    ASSERT_NE(end, ChildEnd::failed);

    {
      // The next start, as the albums' first load runs it.
      LibraryRun next(root);
      next.album("B");
      runUntilComplete(next.repository->sweepLeftoverStagingFiles());
    }
    const fs::path a = root / "albums/A";
    const fs::path b = root / "albums/B";
    EXPECT_EQ(readFile((a / "a.jpg").string()), "album A");
    EXPECT_EQ(readFile((b / "b.jpg").string()), "album B");
    EXPECT_EQ(hiddenFiles(a), std::vector<std::string>{});
    EXPECT_EQ(hiddenFiles(b), std::vector<std::string>{});
    for (int i = 1; i <= table.photos; ++i) {
      SCOPED_TRACE("photo " + std::to_string(i));
      std::vector<fs::path> copies;
      for (const auto& folder : {a, b}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
          if (readFile(entry.path().string()) == photoBytes(i)) copies.push_back(entry.path());
        }
      }
      if (table.work == Work::move) {
        ASSERT_EQ(copies.size(), 1u) << "in exactly one album";
      } else {
        const fs::path original = root / "outside" / photoName(i);
        EXPECT_EQ(readFile(original.string()), photoBytes(i));
        EXPECT_EQ(modifiedSeconds(original), stamped);
        EXPECT_LE(copies.size(), 1u) << "imported at most once";
        if (end == ChildEnd::finished) EXPECT_EQ(copies.size(), 1u);
      }
      for (const auto& copy : copies) EXPECT_EQ(modifiedSeconds(copy), stamped) << copy;
    }
    // Nothing in the albums but the seeds and whole photos.
    for (const auto& folder : {a, b}) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string bytes = readFile(entry.path().string());
        bool known = bytes == "album A" || bytes == "album B";
        for (int i = 1; i <= table.photos; ++i) known = known || bytes == photoBytes(i);
        EXPECT_TRUE(known) << "a partial or foreign file: " << entry.path();
      }
    }
    if (table.acrossFileSystems) ::umount((root / "albums/B").c_str());
    if (end == ChildEnd::finished) break;
    ++kills;
  }
  EXPECT_GE(kills, 20) << "too few steps to kill at";
}

const Table kMoves{Work::move, false, 10};
const Table kImports{Work::import, false, 7};

TEST(LibraryKills, MovesAndImportsOnOneFileSystem) {
  TempFolder scratch;
  runTable(scratch.path(), kMoves);
  runTable(scratch.path(), kImports);
}

// Run in a child with a mount namespace of its own, where album B is a
// tmpfs.
TEST(LibraryKillTable, AcrossFileSystems) {
  if (!std::getenv(kTableVariable)) GTEST_SKIP() << "runs inside LibraryKills.MovesAndImportsAcrossFileSystems";
  TempFolder scratch;
  runTable(scratch.path(), Table{Work::move, true, 4});
  runTable(scratch.path(), Table{Work::import, true, 7});
}

TEST(LibraryKills, MovesAndImportsAcrossFileSystems) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a private mount namespace (root)";
  EXPECT_TRUE(testing::runTestInChild("LibraryKillTable.AcrossFileSystems", kTableVariable, "1",
                                      {"unshare", "-m", "--propagation", "private"}));
}

}  // namespace
}  // namespace lumarex
