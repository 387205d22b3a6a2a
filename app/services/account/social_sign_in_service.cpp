/*
 * Names the providers for the wire and refuses each sign-in.
 */
#include "services/account/social_sign_in_service.hpp"

namespace lumarex {

const char* socialProviderName(SocialProvider provider) {
  return provider == SocialProvider::apple ? "apple" : "google";
}

Task<std::optional<SocialSignInResult>> SocialSignInService::signIn(SocialProvider provider) {
  // The co_return below makes this a coroutine, so the failure reaches the awaiter through the
  // task.
  throw SocialSignInFailure(provider);
  co_return std::nullopt;
}

}  // namespace lumarex
