#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>

namespace lumarex {

// Answers "is this still the same session (screen, query) as when I started?"
// after an await: take a token before, compare after. Work started for a
// generation can also be told to stop early: its stop token is triggered when
// the generation ends. Lives on one thread, the UI thread.
class Generation {
 public:
  using Token = std::uint64_t;

  Generation() = default;
  // A copy would be a second session that shares the first one's stop.
  Generation(const Generation&) = delete;
  Generation& operator=(const Generation&) = delete;
  ~Generation() { stop_.request_stop(); }

  Token current() const noexcept { return value_; }
  // Starts a new generation; every token taken before is stale from now on,
  // and the work tied to the old one is asked to stop.
  Token next() {
    stop_.request_stop();
    stop_ = std::stop_source();
    return ++value_;
  }
  bool isCurrent(Token token) const noexcept { return token == value_; }

  // Stops when the current generation ends: at `next()` or when this object
  // is destroyed.
  std::stop_token stopToken() const noexcept { return stop_.get_token(); }

 private:
  Token value_ = 0;
  std::stop_source stop_;
};

// Held by an object whose member coroutines suspend: a coroutine takes a
// token before it awaits and checks it after resuming, so it never touches an
// object that was destroyed in between.
class LifeToken {
 public:
  LifeToken() = default;
  explicit LifeToken(std::weak_ptr<const char> alive) : alive_(std::move(alive)) {}
  bool alive() const noexcept { return !alive_.expired(); }
  explicit operator bool() const noexcept { return alive(); }

 private:
  std::weak_ptr<const char> alive_;
};

// Its tokens die with it, or earlier at `revoke()`: a destructor that may
// still call out (signals, removals) revokes first, so that nothing queued for
// this object runs against it half-destroyed. A copy guards a new life.
class LifeGuard {
 public:
  LifeGuard() : alive_(std::make_shared<const char>(0)) {}
  LifeGuard(const LifeGuard&) : LifeGuard() {}
  LifeGuard& operator=(const LifeGuard&) { return *this; }
  ~LifeGuard() { stop_.request_stop(); }
  LifeToken token() const { return LifeToken(alive_); }
  bool revoked() const noexcept { return !alive_; }
  void revoke() noexcept { alive_.reset(); }

  // Stops when the owner is destroyed, so that work it started on a worker
  // can end early instead of finishing for nobody.
  std::stop_token stopToken() const noexcept { return stop_.get_token(); }

 private:
  std::shared_ptr<const char> alive_;
  std::stop_source stop_;
};

}  // namespace lumarex
