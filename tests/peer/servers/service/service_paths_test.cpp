// Ids and tokens in paths stand for one whole segment: dot segments, encoded
// slashes and empty ids reach no route, and the log keeps the path as sent.
#include <gtest/gtest.h>

#include "area_fixture.hpp"
#include "service/public_album_state.hpp"
#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"

namespace lumarex::test_service {
namespace {

using nlohmann::json;

// Sends hostile path forms to the routes that take an id or a token, and checks that they get 404
// and leave the state alone. The set-up creates a real album, a pending invitation and a
// password-protected link, so a path that was wrongly decoded would have something to hit. A
// snapshot of that state is compared before and after the sweep, while the log shows whether the
// path arrived unchanged.
class Paths : public AreaFixture {
 protected:
  void SetUp() override {
    AreaFixture::SetUp();
    ann_ = signUp("ann@example.org", "Ann");
    ben_ = signUp("ben@example.org", "Ben");
    putAlbum(ann_, "trip", "Trip");
    // Ben doesn't answer the invitation, so it stays pending and an accept or decline that got
    // through would change its status.
    invitation_ =
        call("POST", "/shares/albums/trip/invitations", json{{"email", ben_.email}, {"role", "viewer"}}, ann_.token)
            .data()["invitationId"];
    const json link =
        call("POST", "/shares/links", json{{"clientAlbumId", "trip"}, {"password", "sesame"}}, ann_.token).data();
    linkId_ = std::to_string(link["id"].get<int>());
    token_ = link["token"];
  }

  // What the routes must leave as it was.
  std::string snapshot() {
    // Gathers what a stray call could alter into one text that compares with a single equality.
    // Invitations are keyed by id.
    return state().with([](ServiceData& data) {
      json all = json::object();
      for (const auto& [id, invitation] : data.area<SharingState>().invitations) all[id] = invitation.status;
      for (const auto& [id, link] : data.area<PublicLinkState>().links) {
        // One fixed key is enough because the set-up creates one link; a second link would
        // overwrite the first here.
        all["link"] = {link.revokedAt.has_value(), link.viewCount, link.failedPasswordAttempts};
      }
      all["albums"] = data.area<SyncState>().library(data.accountByEmail("ann@example.org")->id).liveAlbumCount();
      return all.dump();
    });
  }

  // The log is cleared first, so that the single entry found afterwards must belong to this
  // request.
  void expectNoRoute(const std::string& method, const std::string& path, const std::string& token) {
    service().log().clear();
    const std::string body = method == "GET" || method == "DELETE" ? std::string() : R"({"role":"collaborator"})";
    // The path goes out exactly as written, with "/api" in front. A client that tidied up dot
    // segments or escapes would defeat the test.
    const RawAnswer answer = rawHttps(service().port(), service().caFile(), method, "/api" + path, body, token);
    EXPECT_EQ(answer.status, 404) << method << " " << path << ": " << answer.body;
    const auto logged = service().log().entries();
    // A fatal failure in a helper leaves only the helper, so the caller goes on with its next
    // path.
    ASSERT_EQ(logged.size(), 1u) << path;
    EXPECT_EQ(logged[0].rawPath, "/api" + path);
  }

  Person ann_;
  Person ben_;
  std::string invitation_;
  std::string linkId_;
  std::string token_;
};

TEST_F(Paths, BadIdsOnEveryRouteWithAnIdReachNothing) {
  struct Route {
    const char* method;
    std::string pattern;  // "{}" marks the id under test
    bool ben;             // called with Ben's token
  };
  // Routes with two ids appear twice, with the bad value in one place and a real id in the other.
  // A refusal can then not be blamed on the second id.
  const std::vector<Route> routes = {
      {"POST", "/shares/invitations/{}/accept", true},
      {"POST", "/shares/invitations/{}/decline", true},
      {"GET", "/shares/albums/{}", false},
      {"POST", "/shares/albums/{}/invitations", false},
      {"POST", "/shares/albums/{}/invitations/" + invitation_ + "/resend", false},
      {"POST", "/shares/albums/trip/invitations/{}/resend", false},
      {"DELETE", "/shares/albums/{}/invitations/" + invitation_, false},
      {"DELETE", "/shares/albums/trip/invitations/{}", false},
      {"DELETE", "/shares/albums/{}/members/" + std::to_string(ben_.id), false},
      {"DELETE", "/shares/albums/trip/members/{}", false},
      {"PUT", "/shares/albums/{}/members/" + std::to_string(ben_.id), false},
      {"PUT", "/shares/albums/trip/members/{}", false},
      {"DELETE", "/shares/links/{}", false},
      {"POST", "/shares/links/{}/unlock", false},
      {"GET", "/public/albums/{}", false},
      {"POST", "/public/albums/{}", false},
      {"DELETE", "/sync/albums/{}", false},
      {"DELETE", "/sync/media/{}", false},
  };
  const std::string before = snapshot();
  for (const auto& route : routes) {
    for (const std::string bad : {"..", "%2e%2e", "%2E%2E", ".", "%2F", "x%2Fy", "a/b", ""}) {
      std::string path = route.pattern;
      // Works on a copy, so the pattern serves all eight values. For example
      // "/shares/links/{}/unlock" with ".." becomes "/shares/links/../unlock".
      path.replace(path.find("{}"), 2, bad);
      expectNoRoute(route.method, path, route.ben ? ben_.token : ann_.token);
    }
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Paths, EncodedSlashesAndDotsDoNotSmuggleACallToAnotherRoute) {
  // Each of these, decoded and then split, names a real route.
  expectNoRoute("DELETE", "/shares/albums/trip%2Finvitations%2F" + invitation_, ann_.token);
  expectNoRoute("POST", "/shares/links%2F" + linkId_ + "%2Funlock", ann_.token);
  // Decoded and then resolved, "9/..%2F" followed by the id would lose the 9 and become the plain
  // delete of the real link.
  expectNoRoute("DELETE", "/shares/links/9/..%2F" + linkId_, ann_.token);
  expectNoRoute("GET", "/shares/albums/%2e%2e/albums/trip", ann_.token);
  expectNoRoute("POST", "/shares/invitations//accept", ben_.token);
  EXPECT_EQ(
      state().with([&](ServiceData& data) { return data.area<SharingState>().invitations.at(invitation_).status; }),
      "pending");
  // The same id, sent as a plain segment, succeeds. The refusals above therefore came from the
  // form of the path and not from a link that was already gone.
  EXPECT_EQ(call("DELETE", "/shares/links/" + linkId_, std::string(), ann_.token).status, 200)
      << "the plain form still works";
}

}  // namespace
}  // namespace lumarex::test_service
