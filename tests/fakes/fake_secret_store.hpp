#pragma once

#include <chrono>
#include <coroutine>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/timers.hpp"
#include "services/secrets/secret_store.hpp"

namespace lumarex::testing {

// A secret store in memory whose answers are scripted: each call answers at
// once, after a time on the given timers, or never, and either does its work
// or fails with a kind. A call's work happens when it answers; a call given
// up before it answers does nothing and counts as abandoned.
class FakeSecretStore final : public SecretStore {
 public:
  struct Answer {
    std::optional<SecretStoreError::Kind> failure;      // none: the call does its work
    std::optional<std::chrono::milliseconds> after{0};  // none: never answers

    static Answer now() { return {}; }
    static Answer later(std::chrono::milliseconds after) { return {std::nullopt, after}; }
    static Answer fail(SecretStoreError::Kind kind, std::chrono::milliseconds after = {}) { return {kind, after}; }
    static Answer silent() { return {std::nullopt, std::nullopt}; }
  };

  explicit FakeSecretStore(Timers& timers) : timers_(timers) {}

  // Answers of the next calls, in call order; after them `answerAll`.
  void answerNext(Answer answer) { next_.push_back(answer); }
  void answerAll(Answer answer) { all_ = answer; }

  Task<std::optional<std::string>> lookup(std::string key) override {
    Call call(*this, "lookup " + key);
    co_await call.answer();
    call.complete();
    auto it = items.find(key);
    if (it == items.end()) co_return std::nullopt;
    co_return it->second;
  }

  Task<void> store(std::string key, std::string value) override {
    Call call(*this, "store " + key);
    co_await call.answer();
    call.complete();
    items[key] = std::move(value);
  }

  Task<void> remove(std::string key) override {
    Call call(*this, "remove " + key);
    co_await call.answer();
    call.complete();
    items.erase(key);
  }

  Task<void> unlock() override {
    Call call(*this, "unlock");
    co_await call.answer();
    call.complete();
  }

  // What the keyring holds.
  std::map<std::string, std::string> items;
  // One line per call: "lookup <key>", "store <key>", "remove <key>",
  // "unlock".
  const std::vector<std::string>& calls() const { return calls_; }
  int abandoned() const { return abandoned_; }
  int answered() const { return answered_; }
  // Calls that have neither answered nor been given up.
  int inFlight() const { return static_cast<int>(calls_.size()) - answered_ - abandoned_; }

 private:
  class Call;

  // Suspends until the scripted moment; a call that never answers stays
  // suspended until its coroutine is destroyed.
  class Wait {
   public:
    Wait(Timers& timers, std::optional<std::chrono::milliseconds> after) : timers_(timers), after_(after) {}
    bool await_ready() const noexcept { return after_ && after_->count() == 0; }
    void await_suspend(std::coroutine_handle<> waiting) {
      if (after_) timer_ = timers_.once(*after_, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}

   private:
    Timers& timers_;
    std::optional<std::chrono::milliseconds> after_;
    Timer timer_;
  };

  class Call {
   public:
    Call(FakeSecretStore& owner, std::string line) : owner_(owner) {
      owner_.calls_.push_back(std::move(line));
      if (!owner_.next_.empty()) {
        script_ = owner_.next_.front();
        owner_.next_.pop_front();
      } else {
        script_ = owner_.all_;
      }
    }
    ~Call() {
      if (!done_) ++owner_.abandoned_;
    }
    Wait answer() { return Wait(owner_.timers_, script_.after); }
    // Reached once the call answers: fails as scripted, or lets the work go on.
    void complete() {
      done_ = true;
      ++owner_.answered_;
      if (script_.failure) throw SecretStoreError(*script_.failure, "scripted failure");
    }

   private:
    FakeSecretStore& owner_;
    Answer script_;
    bool done_ = false;
  };

  Timers& timers_;
  std::deque<Answer> next_;
  Answer all_;
  std::vector<std::string> calls_;
  int abandoned_ = 0;
  int answered_ = 0;
};

}  // namespace lumarex::testing
