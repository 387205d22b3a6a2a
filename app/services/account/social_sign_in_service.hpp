#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "core/task.hpp"

namespace lumarex {

enum class SocialProvider { google, apple };

// The wire name of a provider ("google", "apple").
const char* socialProviderName(SocialProvider provider);

struct SocialSignInResult {
  SocialProvider provider = SocialProvider::google;
  std::string idToken;
  std::optional<std::string> authorizationCode;
  std::string nonce;
  std::optional<std::string> name;
  bool operator==(const SocialSignInResult&) const = default;
};

class SocialSignInFailure : public std::runtime_error {
 public:
  explicit SocialSignInFailure(SocialProvider provider)
      : std::runtime_error(std::string("sign-in with ") + socialProviderName(provider) + " failed"),
        provider_(provider) {}
  SocialProvider provider() const { return provider_; }

 private:
  SocialProvider provider_;
};

// Sign-in through an outside identity provider. This desktop has no
// platform sign-in for either provider: nothing is offered, and a sign-in
// that is asked for anyway fails.
class SocialSignInService {
 public:
  bool isAvailable(SocialProvider) const { return false; }
  // None when the user cancelled; here always SocialSignInFailure.
  Task<std::optional<SocialSignInResult>> signIn(SocialProvider provider);
};

}  // namespace lumarex
