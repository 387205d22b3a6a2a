// Public links over raw HTTPS: passwords and their lockout, expiry on the
// service clock, revocation, view counts, and the signed preview addresses.
#include <gtest/gtest.h>

#include "area_fixture.hpp"
#include "service/public_album_state.hpp"
#include "service/sync_state.hpp"

namespace lumarex::test_service {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Follows public links from their creation by the owner to their use by visitors without a
// session. The owner's calls go through the share routes, visitors' through the public ones, and
// both meet in PublicLinkState, where the tests also read view counts and change the preview
// lifetime. Time moves only when a test advances the service clock, so expiry can be tested to the
// second without waiting.
class PublicLinks : public AreaFixture {
 protected:
  void SetUp() override {
    AreaFixture::SetUp();
    ann_ = signUp("ann@example.org", "Ann");
    putAlbum(ann_, "trip", "Trip");
    ASSERT_EQ(upload(ann_, "beach", "trip", "beach original").status, 200);
    ASSERT_EQ(upload(ann_, "clip", "trip", "clip original", "video").status, 200);
  }

  // Sets the album and the download flag itself, overwriting what the caller gave. Downloads must
  // be off, because a link that allows them is refused with 422.
  json createLink(json body) {
    body["clientAlbumId"] = "trip";
    body["allowDownloads"] = false;
    const Answer answer = call("POST", "/shares/links", body, ann_.token);
    EXPECT_EQ(answer.status, 201) << answer.text;
    return answer.data();
  }

  // Without a password the key is left out of the body altogether, which is not the same as
  // sending an empty one. The bearer is empty by default, as for a visitor who isn't signed in.
  Answer open(const std::string& token, const std::optional<std::string>& password = std::nullopt,
              const std::string& bearer = {}) {
    json body = json::object();
    if (password) body["password"] = *password;
    return call("POST", "/public/albums/" + token, body, bearer);
  }

  // Reads the count from the state and not through a route, so that looking can't itself be taken
  // for a view.
  int viewCount(std::int64_t id) {
    return state().with([&](ServiceData& data) { return data.area<PublicLinkState>().links.at(id).viewCount; });
  }

  // Moves the service clock, which the fixture shares with expiry times, revocation times and
  // preview addresses.
  void advance(std::chrono::seconds by) {
    state().with([&](ServiceData& data) { data.clock.advance(by); });
  }

  Person ann_;
};

TEST_F(PublicLinks, AnOpenLinkShowsTheAlbumAndCountsOnlySuccessfulOpens) {
  const json link = createLink(json::object());
  const std::string token = link["token"];
  EXPECT_EQ(token.size(), 32u);
  // With letters and digits alone, the token can stand in a path without escaping.
  EXPECT_EQ(token.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
            std::string::npos);
  EXPECT_EQ(link["active"], true);
  EXPECT_EQ(link["requiresPassword"], false);
  EXPECT_EQ(link["allowDownloads"], false);
  EXPECT_EQ(link["viewCount"], 0);
  // This is where the service clock starts. The expiry times in the tests below are chosen
  // relative to it.
  EXPECT_EQ(link["createdAt"], "2026-06-01T12:00:00Z");
  EXPECT_TRUE(link["revokedAt"].is_null());

  const Answer probe = call("GET", "/public/albums/" + token);
  ASSERT_EQ(probe.status, 200);
  EXPECT_EQ(probe.data()["albumTitle"], "Trip");
  EXPECT_EQ(probe.data()["requiresPassword"], false);
  EXPECT_EQ(viewCount(link["id"]), 0) << "a probe is no view";

  const Answer opened = open(token);
  ASSERT_EQ(opened.status, 200) << opened.text;
  EXPECT_EQ(opened.data()["album"]["title"], "Trip");
  EXPECT_EQ(opened.data()["allowDownloads"], false);
  ASSERT_EQ(opened.data()["media"].size(), 2u);
  for (const auto& item : opened.data()["media"]) {
    // Chooses the expected bytes by id, so the test does not depend on the order of the items.
    // Preview and thumbnail both serve the uploaded bytes.
    const std::string expected = item["id"] == "beach" ? "beach original" : "clip original";
    EXPECT_EQ(item["mediaKind"], item["id"] == "clip" ? "video" : "image");
    EXPECT_EQ(fetchUrl(item["previewUrl"]).body, expected);
    EXPECT_EQ(fetchUrl(item["thumbnailUrl"]).body, expected);
  }
  EXPECT_EQ(viewCount(link["id"]), 1);
  EXPECT_EQ(open(token).status, 200);
  EXPECT_EQ(viewCount(link["id"]), 2);
  // This token has the right length and alphabet, so the 404 means that it is unknown and not that
  // it is badly formed.
  EXPECT_EQ(open("0123456789abcdefghijABCDEFGHIJ01").status, 404);
}

TEST_F(PublicLinks, WrongPasswordsLockTheLinkUntilItsOwnerUnlocksIt) {
  const json link = createLink(json{{"password", "sesame"}});
  const std::string token = link["token"];
  EXPECT_EQ(link["requiresPassword"], true);
  EXPECT_EQ(call("GET", "/public/albums/" + token).data()["requiresPassword"], true);
  EXPECT_EQ(open(token).status, 401) << "no password";
  // The call without a password did not count as an attempt. If it had, the fourth wrong password
  // would already be the fifth failure and answer 429.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    EXPECT_EQ(open(token, "wrong").status, 401) << attempt;
  }
  EXPECT_EQ(open(token, "wrong").status, 429) << "the fifth wrong password locks";
  EXPECT_EQ(open(token, "sesame").status, 429) << "locked even for the right one";
  // The lock also covers the probe, which takes no password at all.
  EXPECT_EQ(call("GET", "/public/albums/" + token).status, 429);
  EXPECT_EQ(viewCount(link["id"]), 0);

  const Answer listed = call("GET", "/shares/links?clientAlbumId=trip", std::string(), ann_.token);
  EXPECT_EQ(listed.data()[0]["passwordLocked"], true);
  // The count stops at five: the try with the right password during the lock did not add to it.
  EXPECT_EQ(listed.data()[0]["failedPasswordAttempts"], 5);
  const Answer unlocked =
      call("POST", "/shares/links/" + std::to_string(link["id"].get<int>()) + "/unlock", std::string("{}"), ann_.token);
  ASSERT_EQ(unlocked.status, 200);
  EXPECT_EQ(unlocked.data()["passwordLocked"], false);
  EXPECT_EQ(unlocked.data()["failedPasswordAttempts"], 0);
  EXPECT_EQ(open(token, "sesame").status, 200);
  // Of all the calls so far, only the one after the unlocking succeeded, so it alone is counted.
  EXPECT_EQ(viewCount(link["id"]), 1);

  // The password is kept only as a hash.
  state().with([&](ServiceData& data) {
    const auto& stored = data.area<PublicLinkState>().links.at(link["id"]);
    EXPECT_EQ(stored.password->digest.find("sesame"), std::string::npos);
  });
}

TEST_F(PublicLinks, ExpiredAndRevokedLinksAreGoneButStayListed) {
  const json expiring = createLink(json{{"expiresAt", "2026-06-01T13:00:00Z"}});
  const json revoked = createLink(json::object());
  EXPECT_EQ(open(expiring["token"]).status, 200);
  // The link expires at 13:00:00 and the clock started at 12:00:00, so 3599 seconds lead to
  // 12:59:59, the last second in which it opens. One more second reaches the expiry time itself,
  // which already counts as expired.
  advance(3599s);
  EXPECT_EQ(open(expiring["token"]).status, 200);
  advance(1s);
  EXPECT_EQ(open(expiring["token"]).status, 404) << "expiry reached on the service clock";
  EXPECT_EQ(call("GET", "/public/albums/" + expiring["token"].get<std::string>()).status, 404);

  const std::string revokedId = std::to_string(revoked["id"].get<int>());
  EXPECT_EQ(call("DELETE", "/shares/links/" + revokedId, std::string(), ann_.token).status, 200);
  EXPECT_EQ(open(revoked["token"]).status, 404);

  const Answer listed = call("GET", "/shares/links?clientAlbumId=trip", std::string(), ann_.token);
  ASSERT_EQ(listed.data().size(), 2u);
  for (const auto& link : listed.data()) {
    EXPECT_EQ(link["active"], false) << link;
  }
  // The list keeps the order of creation, so index 1 is the revoked link. Its time is 13:00:00
  // because the clock had moved a full hour before the revocation.
  EXPECT_EQ(listed.data()[1]["revokedAt"], "2026-06-01T13:00:00Z");
  // Two opens succeeded before the expiry; the refused one left the count alone.
  EXPECT_EQ(listed.data()[0]["viewCount"], 2);
}

TEST_F(PublicLinks, PublicCallsNeverActOnAuthorization) {
  const json link = createLink(json{{"password", "sesame"}});
  // The password is right here, so this shows that a valid session does no harm, while the call
  // without a password further down shows that it doesn't help either.
  const Answer withBearer = open(link["token"], "sesame", ann_.token);
  EXPECT_EQ(withBearer.status, 200);
  const Answer withJunk =
      call("GET", "/public/albums/" + link["token"].get<std::string>(), std::string(), "not-a-session");
  EXPECT_EQ(withJunk.status, 200) << "an unknown bearer is not refused either";
  EXPECT_EQ(open(link["token"], std::nullopt, ann_.token).status, 401) << "the owner's token opens nothing";
  const auto logged = service().log().calls("POST /public/albums/" + link["token"].get<std::string>());
  // The probe with the junk bearer was a GET and is not among these calls, which leaves the two
  // opens.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[0].hasHeader("Authorization")) << "the log still tells that one arrived";
}

TEST_F(PublicLinks, PreviewAddressesExpireAfterTheirLifetime) {
  const json link = createLink(json::object());
  const std::string url = open(link["token"]).data()["media"][0]["previewUrl"];
  // The address lives for two hours. It is fetched at 1:59:59 and again at 2:00:01, so the exact
  // limit is left untested.
  advance(2h - 1s);
  EXPECT_EQ(fetchUrl(url).status, 200);
  advance(2s);
  EXPECT_EQ(fetchUrl(url).status, 403);
  // The shorter lifetime is set before the link is opened again, so that the new address is made
  // with it. Eleven minutes then exceed the ten allowed.
  state().with([](ServiceData& data) { data.area<PublicLinkState>().previewUrlLifetime = 10min; });
  const std::string shortLived = open(link["token"]).data()["media"][0]["previewUrl"];
  advance(11min);
  EXPECT_EQ(fetchUrl(shortLived).status, 403);
}

TEST_F(PublicLinks, StandInsServeBrokenOversizedOrForeignAddresses) {
  const json link = createLink(json::object());
  // Replaces what is served for one item of Ann's. The url matters for the foreign scheme and
  // stays empty for the other two kinds here.
  const auto standIn = [&](const std::string& id, PreviewStandIn kind, const std::string& url = {}) {
    state().with([&](ServiceData& data) {
      standInPreview(data, service().blobDir(), service().origin(), ann_.id, id, kind, url);
    });
  };
  const auto itemOf = [&](const std::string& id) {
    const Answer opened = open(link["token"]);
    for (const auto& item : opened.data()["media"]) {
      if (item["id"] == id) return item;
    }
    return json();
  };
  standIn("beach", PreviewStandIn::brokenImage);
  const RawAnswer broken = fetchUrl(itemOf("beach")["previewUrl"]);
  EXPECT_EQ(broken.status, 200);
  EXPECT_EQ(broken.body, "This is not an image.\n");

  standIn("beach", PreviewStandIn::oversized);
  const RawAnswer oversized = fetchUrl(itemOf("beach")["previewUrl"]);
  // The declared length is 20 * 1024 * 1024 + 1 = 20971521 bytes, one more than 20 MiB.
  EXPECT_EQ(oversized.contentLength, 20u * 1024 * 1024 + 1);

  standIn("clip", PreviewStandIn::otherScheme, "ftp://127.0.0.1/clip.mp4");
  EXPECT_EQ(itemOf("clip")["previewUrl"], "ftp://127.0.0.1/clip.mp4");
}

TEST_F(PublicLinks, BadLinkRequestsAnswerFieldErrors) {
  struct Case {
    const char* name;
    std::string body;
    const char* field;
  };
  // The clock stands at 12:00 on that day, so an expiry at 11:00 is already past. An empty
  // password is an error and does not mean a link without one.
  const std::vector<Case> cases = {
      {"malformed", "{", "body"},
      {"no album", json{{"allowDownloads", false}}.dump(), "clientAlbumId"},
      {"album a number", json{{"clientAlbumId", 3}}.dump(), "clientAlbumId"},
      {"empty password", json{{"clientAlbumId", "trip"}, {"password", ""}}.dump(), "password"},
      {"password a number", json{{"clientAlbumId", "trip"}, {"password", 1234}}.dump(), "password"},
      {"expiry not a time", json{{"clientAlbumId", "trip"}, {"expiresAt", "tomorrow"}}.dump(), "expiresAt"},
      {"expiry past", json{{"clientAlbumId", "trip"}, {"expiresAt", "2026-06-01T11:00:00Z"}}.dump(), "expiresAt"},
      {"downloads allowed", json{{"clientAlbumId", "trip"}, {"allowDownloads", true}}.dump(), "allowDownloads"},
      {"downloads a text", json{{"clientAlbumId", "trip"}, {"allowDownloads", "no"}}.dump(), "allowDownloads"},
  };
  for (const auto& c : cases) {
    const Answer answer = call("POST", "/shares/links", c.body, ann_.token);
    EXPECT_EQ(answer.status, 422) << c.name << ": " << answer.text;
    EXPECT_TRUE(answer.body["errors"].contains(c.field)) << c.name << ": " << answer.text;
  }
  EXPECT_EQ(call("GET", "/shares/links", std::string(), ann_.token).status, 422);
  // A well-formed request for an album that doesn't exist gets 404, apart from the 422 for
  // requests with a bad field.
  EXPECT_EQ(call("POST", "/shares/links", json{{"clientAlbumId", "elsewhere"}}, ann_.token).status, 404);
  EXPECT_TRUE(state().with([](ServiceData& data) { return data.area<PublicLinkState>().links.empty(); }));
  // The body is judged before the token is looked up: the same unknown token with a proper body
  // gets 404 in the first test.
  EXPECT_EQ(call("POST", "/public/albums/0123456789abcdefghijABCDEFGHIJ01", std::string("{"), {}).status, 422);
}

}  // namespace
}  // namespace lumarex::test_service
