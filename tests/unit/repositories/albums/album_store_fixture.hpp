#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/forwarding_album_backend.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "storage/box_store/box.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "unit/repositories/albums/storage_test_support.hpp"

namespace lumarex::testing {

inline std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// The desktop backend, counting how many folder scans run at once.
class CountingBackend final : public ForwardingAlbumBackend {
 public:
  using ForwardingAlbumBackend::ForwardingAlbumBackend;

  std::size_t mostScansAtOnce = 0;
  // Every folder scanned, in order.
  std::vector<std::string> scannedFolders;

  Task<AlbumDirectoryStats> scanDirectory(std::string folderPath) override {
    scannedFolders.push_back(folderPath);
    mostScansAtOnce = std::max(mostScansAtOnce, ++scans_);
    struct Leave {
      std::size_t& scans;
      ~Leave() { --scans; }
    } leave{scans_};
    co_return co_await inner().scanDirectory(std::move(folderPath));
  }
  // Runs at each step of the file work: "move" before a move without
  // replacing, "moved" after it, "copied" after a copy, "deleted" after a
  // delete. A test may end the process there, as a crash would.
  std::function<void(std::string_view step)> onFileStep;
  Task<void> copyFile(std::string destinationPath, std::optional<std::string> sourcePath,
                      std::optional<std::string> bytes) override {
    co_await inner().copyFile(std::move(destinationPath), std::move(sourcePath), std::move(bytes));
    step("copied");
  }
  // Runs just before a copy without replacing, as another program acting
  // meanwhile.
  std::function<void(const std::string& destination)> beforeCopy;
  Task<void> copyFileWithoutReplacing(std::string destinationPath, std::optional<std::string> sourcePath,
                                      std::optional<std::string> bytes) override {
    if (beforeCopy) beforeCopy(destinationPath);
    co_await inner().copyFileWithoutReplacing(std::move(destinationPath), std::move(sourcePath), std::move(bytes));
    step("copied");
  }
  // Moves of the files it answers true for fail with EIO, as a full or
  // failing disk would.
  std::function<bool(const std::string& source)> refuseMove;
  std::size_t refusedMoves = 0;
  Task<void> moveFile(std::string sourcePath, std::string destinationPath) override {
    throwIfRefused(sourcePath);
    co_await inner().moveFile(std::move(sourcePath), std::move(destinationPath));
  }
  Task<void> moveFileWithoutReplacing(std::string sourcePath, std::string destinationPath) override {
    step("move");
    throwIfRefused(sourcePath);
    co_await inner().moveFileWithoutReplacing(std::move(sourcePath), std::move(destinationPath));
    step("moved");
  }
  Task<void> deleteFile(std::string path) override {
    co_await inner().deleteFile(std::move(path));
    step("deleted");
  }
  // Runs just before a folder move, as another program acting meanwhile.
  std::function<void(const std::string& destination)> beforeFolderMove;
  Task<void> moveDirectory(std::string sourcePath, std::string destinationPath) override {
    if (beforeFolderMove) beforeFolderMove(destinationPath);
    co_await inner().moveDirectory(std::move(sourcePath), std::move(destinationPath));
  }

 private:
  void step(std::string_view name) {
    if (onFileStep) onFileStep(name);
  }
  void throwIfRefused(const std::string& source) {
    if (!refuseMove || !refuseMove(source)) return;
    ++refusedMoves;
    throw std::system_error(EIO, std::generic_category(), "Cannot move " + source);
  }

  std::size_t scans_ = 0;
};

// An album store over real folders and real boxes in a folder of the
// test's own: "albums" is the albums folder, "support" the application
// support folder. Image capture dates come from a reader that counts the
// files it is asked about and knows no dates.
class AlbumStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(albumsFolder());
    std::filesystem::create_directories(supportFolder());
    opener_.rootAt(supportFolder());
    makeRepository();
  }

  void makeRepository() {
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = supportFolder();
    backendOptions.imageTakenAt = [this](std::vector<std::string> paths) -> Task<std::optional<nlohmann::json>> {
      datesRead_ += paths.size();
      co_return nlohmann::json(std::vector<std::nullptr_t>(paths.size(), nullptr));
    };
    AlbumRepositoryOptions options;
    options.defaultFolder = [this]() -> Task<DefaultAlbumsFolderConfiguration> {
      if (defaultFolderFails_) throw std::runtime_error("The pictures folder is not known");
      co_return DefaultAlbumsFolderConfiguration{homeKnown_,
                                                 homeKnown_ ? std::optional(home_ / "Pictures/Lumarex") : std::nullopt};
    };
    auto backend = std::make_unique<CountingBackend>(backendOptions);
    backend_ = backend.get();
    repository_ = std::make_unique<AlbumRepository>(
        opener_, std::move(backend), time_, [this] { return configured_; }, options);
  }

  std::string albumsFolder() const { return home_ / "albums"; }
  std::string supportFolder() const { return home_ / "support"; }
  std::string album(const std::string& name) const { return albumsFolder() + "/" + name; }

  // A linked album over a folder of the albums folder, found by a reload.
  Album makeAlbum(const std::string& name) {
    writeFile(album(name) + "/seed.jpg", "seed");
    auto albums = run(repository_->loadAlbums());
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.title == name; });
    EXPECT_NE(it, albums.end());
    return *it;
  }

  // The inner form of making a managed album, run under the store lock as
  // the store's own callers run it.
  Album createManagedAlbumUnderLock(std::vector<Album> albums, std::string title, ManagedAlbumOptions options = {}) {
    return run(repository_->withStoreLock(
        [&](AlbumStore::Locked& locked) { return repository_->createManagedAlbum(locked, albums, title, options); }));
  }

  template <typename T>
  T run(Task<T> task) {
    return runUntilComplete(std::move(task));
  }
  std::shared_ptr<Box> box() { return run(opener_.open(AlbumRepository::kBoxName)); }
  // Grows with every write: the box file is append-only.
  std::uint64_t boxLength() {
    auto b = box();
    run(b->whenIdle());
    return b->fileLength();
  }

  TempFolder home_;
  std::optional<std::string> configured_ = home_ / "albums";
  bool homeKnown_ = true;
  // Every reload fails while set: the platform's default folder cannot be
  // learned.
  bool defaultFolderFails_ = false;
  AppInstanceLock lock_;
  AppBoxOpener opener_{lock_};
  ManualTime time_;
  std::size_t datesRead_ = 0;
  CountingBackend* backend_ = nullptr;
  std::unique_ptr<AlbumRepository> repository_;
};

}  // namespace lumarex::testing
