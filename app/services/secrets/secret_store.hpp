#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "core/task.hpp"

namespace lumarex {

// Why the desktop secret store did not do what was asked. The kinds matter
// to callers: a locked keyring still holds its secrets (never read it as
// "nothing stored"), a keyring that did not answer may answer later, and only
// the other two mean the store cannot be used.
class SecretStoreError : public std::runtime_error {
 public:
  enum class Kind {
    locked,     // the matching item or the collection is locked (and stayed locked)
    noService,  // no secret service on the session bus, or no session bus
    timedOut,   // a D-Bus call got no answer
    other,
  };

  SecretStoreError(Kind kind, const std::string& detail)
      : std::runtime_error(code(kind) + ": " + detail), kind_(kind) {}

  Kind kind() const noexcept { return kind_; }
  bool isLocked() const noexcept { return kind_ == Kind::locked; }

  // The platform code of a kind; "KeyringLocked" for a locked keyring.
  static std::string code(Kind kind) {
    switch (kind) {
      case Kind::locked:
        return "KeyringLocked";
      case Kind::noService:
        return "NoSecretService";
      case Kind::timedOut:
        return "KeyringTimedOut";
      case Kind::other:
        break;
    }
    return "KeyringFailed";
  }

 private:
  Kind kind_;
};

// The desktop secret store: texts under keys. Every call runs on the loop's
// thread and answers there; a caller that stops waiting (destroys the
// awaiting coroutine) cancels the call, and its late answer is dropped.
// Failures are SecretStoreError.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The text stored under `key`; none only when the store was searched and
  // holds nothing under it. A matching item that is locked is an error.
  virtual Task<std::optional<std::string>> lookup(std::string key) = 0;
  // Stores `value` under `key`, replacing what was there.
  virtual Task<void> store(std::string key, std::string value) = 0;
  // Removes what is stored under `key`; nothing stored is not an error.
  virtual Task<void> remove(std::string key) = 0;
  // Offers the locked keyring to its unlock prompt, for a user who asked to
  // unlock it, never on the store's own account. Answers once it is
  // unlocked (at once when it was); `locked` when it stays locked.
  virtual Task<void> unlock() = 0;
};

}  // namespace lumarex
