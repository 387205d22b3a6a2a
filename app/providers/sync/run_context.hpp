#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "core/generation.hpp"
#include "core/on_worker.hpp"

namespace lumarex {

// Who a run works for: the session token and the signed-in user's id.
struct SyncSessionIdentity {
  std::optional<std::string> token;
  std::optional<std::int64_t> userId;

  bool operator==(const SyncSessionIdentity&) const = default;
};

// The identity of one run, captured when it starts. Every step asks
// `current()` after each of its awaits and, when it answers false, returns
// without starting further work; a run is never unwound by an exception,
// since several of its finishing steps must still act after a stop.
class RunContext {
 public:
  // Captures the generation and the identity that `identity` answers now.
  // `owner` is the engine's life token: a run whose engine is gone is not
  // current, and nothing of the engine is touched to find that out.
  RunContext(const Generation& generation, LifeToken owner, std::function<SyncSessionIdentity()> identity)
      : generation_(&generation),
        owner_(std::move(owner)),
        identity_(std::move(identity)),
        token_(generation.current()),
        captured_(identity_ ? identity_() : SyncSessionIdentity{}),
        stop_(generation.stopToken()) {}

  // The engine is alive, its run generation unchanged, and the session's
  // token and user are the ones the run started with.
  [[nodiscard]] bool current() const {
    if (!owner_.alive() || !generation_->isCurrent(token_)) return false;
    return (identity_ ? identity_() : SyncSessionIdentity{}) == captured_;
  }

  Generation::Token generation() const { return token_; }
  const std::optional<std::string>& sessionToken() const { return captured_.token; }
  std::optional<std::int64_t> userId() const { return captured_.userId; }

  // Stops when the run's generation ends (the user's stop, a state reset)
  // or the engine goes; jobs on the worker lanes take it.
  std::stop_token stopToken() const { return stop_; }
  WorkerOptions workerOptions(Priority priority = Priority::normal) const { return {priority, stop_}; }

 private:
  const Generation* generation_;
  LifeToken owner_;
  std::function<SyncSessionIdentity()> identity_;
  Generation::Token token_;
  SyncSessionIdentity captured_;
  std::stop_token stop_;
};

}  // namespace lumarex
