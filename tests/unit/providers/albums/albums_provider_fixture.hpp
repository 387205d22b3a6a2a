#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "providers/albums/albums_provider.hpp"
#include "repositories/tag_repository.hpp"
#include "support/wait.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"

namespace lumarex::testing {

// What the sync engine and the settings were told by the albums state.
struct RecordedHooks {
  std::vector<std::string> deletedAlbums;
  std::vector<std::string> reasons;
  std::vector<std::string> restoredFiles;
  std::vector<std::pair<std::map<std::string, std::string>, std::string>> moves;
  std::vector<std::vector<std::string>> folderMoves;
  std::vector<std::pair<std::string, std::string>> replacedIds;
};

// The albums state over a real album store, real boxes and manual time,
// with every hook recorded.
class AlbumsProviderTest : public AlbumStoreTest {
 protected:
  void SetUp() override {
    AlbumStoreTest::SetUp();
    makeProvider();
  }

  void TearDown() override {
    // Work the provider started on its own ends before the stores go.
    if (provider_) EXPECT_TRUE(waitFor([&] { return provider_->idle(); }));
    provider_.reset();
  }

  void makeProvider() {
    if (provider_) ASSERT_TRUE(waitFor([&] { return provider_->idle(); }));
    provider_.reset();
    provider_ = std::make_unique<AlbumsProvider>(
        AlbumsProvider::Services{*repository_, tags_, opener_, time_, time_, supportFolder()});
    AlbumsProviderHooks& hooks = provider_->hooks();
    hooks.onAlbumDeleted = [this](const std::string& id) { recorded_.deletedAlbums.push_back(id); };
    hooks.onLocalLibraryChanged = [this](const std::string& reason) { recorded_.reasons.push_back(reason); };
    hooks.onLocalFileRestored = [this](const std::string& path) { recorded_.restoredFiles.push_back(path); };
    hooks.onLocalMediaMoved = [this](const std::map<std::string, std::string>& moves, const std::string& target) {
      recorded_.moves.emplace_back(moves, target);
    };
    hooks.onAlbumDirectoryMoved = [this](std::string id, std::string from, std::string to) -> Task<void> {
      recorded_.folderMoves.push_back({id, from, to});
      co_return;
    };
    hooks.onAlbumIdReplaced = [this](std::string oldId, std::string newId) -> Task<void> {
      recorded_.replacedIds.emplace_back(oldId, newId);
      co_return;
    };
    notifications_ = 0;
    connection_ = provider_->signal_changed().connect([this] { ++notifications_; });
  }

  // Notifications while `action` ran (the loop included).
  template <typename T>
  int notificationsDuring(Task<T> task) {
    const int before = notifications_;
    run(std::move(task));
    return notifications_ - before;
  }

  TagRepository tags_{opener_};
  std::unique_ptr<AlbumsProvider> provider_;
  RecordedHooks recorded_;
  int notifications_ = 0;
  sigc::connection connection_;
};

}  // namespace lumarex::testing
