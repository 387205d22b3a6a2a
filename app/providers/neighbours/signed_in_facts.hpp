#pragma once

#include <optional>
#include <string>

#include "core/change_notifier.hpp"

namespace lumarex {

// What the screens read of the signed-in state: whether an account is
// signed in (a session token and a user are both held), the user's e-mail,
// name and avatar address, and the e-mail of an account whose session the
// service ended (until the user acknowledges it). Notifies at sign-in, at
// sign-out and when the server-ended e-mail is set or cleared.
class SignedInFacts : public ChangeNotifier {
 public:
  virtual bool signedIn() const = 0;
  virtual std::optional<std::string> email() const = 0;
  virtual std::optional<std::string> displayName() const = 0;
  virtual std::optional<std::string> avatarUrl() const = 0;
  virtual std::optional<std::string> serverEndedSessionEmail() const = 0;
};

// Nobody signed in and no session ended by the service: what the screens
// see until the account area publishes its state.
class SignedOutFacts final : public SignedInFacts {
 public:
  bool signedIn() const override { return false; }
  std::optional<std::string> email() const override { return std::nullopt; }
  std::optional<std::string> displayName() const override { return std::nullopt; }
  std::optional<std::string> avatarUrl() const override { return std::nullopt; }
  std::optional<std::string> serverEndedSessionEmail() const override { return std::nullopt; }
};

}  // namespace lumarex
