#pragma once

#include <cstdint>
#include <memory>

namespace lumarex {

// Answers "is this still the same session (screen, query) as when I started?"
// after an await: take a token before, compare after.
class Generation {
 public:
  using Token = std::uint64_t;

  Token current() const noexcept { return value_; }
  // Starts a new generation; every token taken before is stale from now on.
  Token next() noexcept { return ++value_; }
  bool isCurrent(Token token) const noexcept { return token == value_; }

 private:
  Token value_ = 0;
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
  LifeToken token() const { return LifeToken(alive_); }
  bool revoked() const noexcept { return !alive_; }
  void revoke() noexcept { alive_.reset(); }

 private:
  std::shared_ptr<const char> alive_;
};

}  // namespace lumarex
