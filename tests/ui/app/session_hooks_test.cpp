// The move to the e-mail verification screen when the service refuses a
// call because the address is unverified, in a real window against the
// loopback service.
#include "ui/app/session_hooks.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/auth_provider.hpp"
#include "service/test_service_fixture.hpp"
#include "services/session/preferences_session_token_store.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

using Names = std::vector<std::optional<std::string>>;

// Client and session objects are built by hand over one running service and one in-memory store,
// so the test can change the stored session and the service's account separately.
class SessionHooksTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    dir = test_service::makeTemporaryFolder("lumarex-session-hooks");
    service = std::make_unique<test_service::TestService>(test_service::TestServiceOptions{dir});
    // The service has to be running before the client is built from its endpoint; each object
    // below takes references to ones made earlier.
    service->start();
    http = std::make_unique<HttpClient>(endpointOf(*service, service->caFile()));
    api = std::make_unique<ApiClient>(*http);
    repository = std::make_unique<AuthRepository>(*api);
    tokenStore = std::make_unique<PreferencesSessionTokenStore>(source());
    auth = std::make_unique<AuthProvider>(AuthProviderServices{*repository, *api, *tokenStore, source(), timers});
  }

  // The provider, the API client and the HTTP client go in reverse order of creation while the
  // service still runs; its folder is removed only after it has stopped.
  void TearDown() override {
    auth.reset();
    api.reset();
    http.reset();
    service->stop();
    std::filesystem::remove_all(dir);
    ToolkitTest::TearDown();
  }

  // Each source hands out the same store, so what a test writes to `preferences` is what the token
  // store and the provider read.
  PreferencesSource source() {
    return [store = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
  }

  // Bottom route first, so a page pushed over home gives {"/home", "/album"}; a route without a
  // name gives an empty optional.
  Names names() {
    Names out;
    for (const ui::Route* route : nav().stack()) out.push_back(route->name());
    return out;
  }

  // A call that an unverified account may not make.
  bool refusedAsUnverified(const std::string& token) {
    // True only for a 403 answer. Success or another status gives false, and an exception of
    // another type passes through and fails the test.
    try {
      runUntilComplete(api->patch(api->uri("/auth/me"), {{"name", "X"}}, token));
    } catch (const ApiException& error) {
      return error.statusCode() == 403;
    }
    return false;
  }

  std::filesystem::path dir;
  std::unique_ptr<test_service::TestService> service;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AuthRepository> repository;
  std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<PreferencesSessionTokenStore> tokenStore;
  // Declared before `auth`, which is given a reference to it, so the timers are destroyed after
  // the provider.
  GLibTimers timers;
  std::unique_ptr<AuthProvider> auth;
};

TEST_F(SessionHooksTest, UnverifiedAnswerMovesToVerificationOnce) {
  showRoot();
  ui::RouteTable table;
  table.add("/verify-email", [](ui::Route&) { return makePage("/verify-email"); });
  nav().setRoutes(table);
  nav().setInitialRoute(page("/home"));
  PendingResult album(nav().push(page("/album")));
  // From here the API client calls the hook on an unverified refusal; the hook sees both the
  // navigator and the provider's session.
  api->setOnEmailUnverified(ui::moveToEmailVerification(key_, *auth));

  // The account exists on the service only. The provider has no user yet, so the hook must ignore
  // the refusal even though the token belongs to an unverified account.
  const std::string token = service->state().createSignedInAccount(
      test_service::SeededAccount{.email = "new@example.org", .verified = false});
  // Nobody signed in here yet: the screens stay.
  ASSERT_TRUE(refusedAsUnverified(token));
  EXPECT_EQ(names(), (Names{"/home", "/album"}));

  // Signs in through storage: the token and the user's JSON go under the preference keys first,
  // then loadCached() picks them up. The user is fetched from the service, so its unverified state
  // is the service's own.
  runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, token));
  const AuthUser user = runUntilComplete(repository->fetchCurrentUser(token));
  runUntilComplete(preferences->set(AuthProvider::kUserPreference, user.toJson().dump()));
  runUntilComplete(auth->loadCached());
  EXPECT_TRUE(auth->needsEmailVerification());

  // Now the whole stack is replaced, not just covered: home and album are both gone.
  ASSERT_TRUE(refusedAsUnverified(token));
  EXPECT_EQ(names(), (Names{"/verify-email"}));
  // A second refusal while the verification screen is already up must not stack another one on it.
  ASSERT_TRUE(refusedAsUnverified(token));
  EXPECT_EQ(names(), (Names{"/verify-email"}));
}

}  // namespace
}  // namespace lumarex::testing
