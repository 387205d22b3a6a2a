#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "providers/neighbours/app_lock_access.hpp"
#include "providers/neighbours/media_view_count_sink.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/neighbours/sync_status_source.hpp"

// Stand-ins for the areas the library and viewer screens read, driven by the
// test: every setter notifies like the real state holder would.
namespace lumarex::testing {

// A session the test signs in and out.
class FakeSession final : public SignedInFacts {
 public:
  struct User {
    std::string email;
    std::string name;
    std::optional<std::string> avatarUrl;
  };

  void signIn(User user) {
    user_ = std::move(user);
    notifyListeners();
  }
  void signOut() {
    user_.reset();
    notifyListeners();
  }
  // The service ended the session of this account; none: acknowledged.
  void setServerEndedSessionEmail(std::optional<std::string> email) {
    serverEnded_ = std::move(email);
    notifyListeners();
  }

  bool signedIn() const override { return user_.has_value(); }
  std::optional<std::string> email() const override { return user_ ? std::optional(user_->email) : std::nullopt; }
  std::optional<std::string> displayName() const override { return user_ ? std::optional(user_->name) : std::nullopt; }
  std::optional<std::string> avatarUrl() const override { return user_ ? user_->avatarUrl : std::nullopt; }
  std::optional<std::string> serverEndedSessionEmail() const override { return serverEnded_; }

 private:
  std::optional<User> user_;
  std::optional<std::string> serverEnded_;
};

// A sync engine whose state the test sets; `syncNow` only records its reason.
class FakeSyncStatus final : public SyncStatusSource {
 public:
  struct State {
    bool inProgress = false;
    std::optional<SyncUiErrorKind> lastErrorKind;
    std::int64_t pendingDownloads = 0;
    std::int64_t parkedDownloads = 0;
    std::optional<std::string> cameraAlbumElsewhereFolder;
    bool cameraAlbumQuestionOpen = false;
    // None: no status has arrived yet.
    std::optional<SyncStorageStatus> storage;
  };

  void set(State state) {
    state_ = std::move(state);
    notifyListeners();
  }
  const State& state() const { return state_; }
  const std::vector<std::string>& syncReasons() const { return reasons_; }

  bool syncInProgress() const override { return state_.inProgress; }
  std::optional<SyncUiErrorKind> lastErrorKind() const override { return state_.lastErrorKind; }
  std::int64_t pendingDownloadCount() const override { return state_.pendingDownloads; }
  std::int64_t parkedDownloadCount() const override { return state_.parkedDownloads; }
  std::optional<std::string> cameraAlbumElsewhereFolder() const override { return state_.cameraAlbumElsewhereFolder; }
  bool cameraAlbumQuestionOpen() const override { return state_.cameraAlbumQuestionOpen; }
  void syncNow(const std::string& reason) override { reasons_.push_back(reason); }
  std::optional<SyncStorageStatus> storageStatus() const override { return state_.storage; }

 private:
  State state_;
  std::vector<std::string> reasons_;
};

// An app lock that counts activity notes and the actions run away from the
// app; `away()` is true while such an action runs.
class FakeAppLock final : public AppLockAccess {
 public:
  bool isLocked = false;
  int activityNotes = 0;
  int awayActions = 0;
  bool away() const { return awayDepth_ > 0; }
  bool awayFromApp() const override { return away(); }

  bool locked() const override { return isLocked; }
  void noteActivity() override { ++activityNotes; }
  Task<void> whileAwayFromApp(std::function<Task<void>()> action) override {
    ++awayActions;
    ++awayDepth_;
    std::exception_ptr error;
    try {
      co_await action();
    } catch (...) {
      error = std::current_exception();
    }
    --awayDepth_;
    if (error) std::rethrow_exception(error);
  }

 private:
  int awayDepth_ = 0;
};

// Keeps every view in order.
class RecordingViewCounts final : public MediaViewCountSink {
 public:
  void recordView(const std::string& itemId) override { views.push_back(itemId); }
  std::vector<std::string> views;
};

}  // namespace lumarex::testing
