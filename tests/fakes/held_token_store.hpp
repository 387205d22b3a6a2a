#pragma once

#include <coroutine>
#include <optional>
#include <string>
#include <utility>

#include "services/session/preferences_session_token_store.hpp"

namespace lumarex::testing {

// The token store over the preferences, with a keyring whose reads the test
// holds: while `holding`, a read takes what the store held when it was
// asked and answers it only when `answer` lets it go (never, if nothing
// does), the way a slow keyring or one waiting on its unlock prompt answers.
// `locked` makes reads fail the way a locked keyring's do.
class HeldTokenStore final : public PreferencesSessionTokenStore {
 public:
  using PreferencesSessionTokenStore::PreferencesSessionTokenStore;

  bool holding = false;
  bool locked = false;
  int reads = 0;
  int unlocks = 0;

  // A read is being held.
  bool waiting() const { return static_cast<bool>(held_); }
  // Lets the held read answer, on this call's stack.
  void answer() {
    if (auto read = std::exchange(held_, {})) read.resume();
  }

  Task<std::optional<std::string>> read() override {
    ++reads;
    auto stored = co_await PreferencesSessionTokenStore::read();
    if (holding) co_await Hold{*this};
    if (locked) throw SessionStoreLocked();
    co_return stored;
  }
  Task<void> unlockKeyring() override {
    ++unlocks;
    co_return;
  }

 private:
  // Forgotten when the read is destroyed while held.
  struct Hold {
    HeldTokenStore& store;
    std::coroutine_handle<> mine;
    ~Hold() {
      if (mine && store.held_ == mine) store.held_ = {};
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> read) noexcept {
      mine = read;
      store.held_ = read;
    }
    void await_resume() noexcept { mine = {}; }
  };

  std::coroutine_handle<> held_;
};

}  // namespace lumarex::testing
