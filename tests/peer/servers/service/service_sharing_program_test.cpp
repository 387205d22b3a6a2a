// Own storage, public links and shared activity driven through the
// program's control routes with curl, as a test in another process does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "raw_https.hpp"
#include "service_program.hpp"

namespace lumarex::test_service {
namespace {

using Json = nlohmann::json;

// Runs the stand-alone program and speaks to it purely over HTTPS, with no access to its state in
// memory. Control calls under "/__test" prepare accounts, events, scripted checks and faults, and
// ordinary calls under the API address then show their effect. GoogleTest builds a new fixture for
// each test, so each gets its own program and account, and nothing carries over between tests.
class SharingProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before any call, since the addresses and the certificate file are read from this
    // line.
    ASSERT_TRUE(program_.line().is_object()) << "the program printed no JSON line";
    const Json account = control(
        "POST", "/accounts", {{"email", "prog@example.org"}, {"name", "Pro"}, {"signIn", true}, {"syncEnabled", true}});
    token_ = account["data"]["token"];
    api("PUT", "/sync/albums",
        {{"clientAlbumId", "trip"}, {"title", "Trip"}, {"clientUpdatedAt", "2026-01-01T00:00:00Z"}});
  }

  // Control routes lie beside the API and not below it, hence origin() and not url(). They are
  // called without a token and name the account by email in the body where they need one.
  Json control(const std::string& method, const std::string& path, const Json& body, int expected = 200) {
    const CurlAnswer answer = curl(program_.caFile(), method, program_.origin() + "/__test" + path, body.dump());
    EXPECT_EQ(answer.status, expected) << method << " " << path << ": " << answer.body;
    return Json::parse(answer.body, nullptr, false);
  }

  // A null body is sent as no body at all. The default "mine" stands for the account's token,
  // which is not known until SetUp has run, and an empty text makes the call as a visitor.
  Json api(const std::string& method, const std::string& path, const Json& body = nullptr, int expected = 200,
           const std::string& token = "mine") {
    const CurlAnswer answer = curl(program_.caFile(), method, program_.url() + path,
                                   body.is_null() ? std::string() : body.dump(), token == "mine" ? token_ : token);
    EXPECT_EQ(answer.status, expected) << method << " " << path << ": " << answer.body;
    return Json::parse(answer.body, nullptr, false);
  }

  ServiceProgramProcess program_{{"--threads", "8"}};
  std::string token_;
};

TEST_F(SharingProgram, RawEventsComeBackAsGivenNewestFirst) {
  // The events are given oldest first and with odd values on purpose: an empty id, markup in a
  // name, a number as id, an unknown type and a count as text.
  const Json events = Json::array({
      {{"notificationId", "old"}, {"actionType", "media_added"}, {"availableAt", "2020-01-01T00:00:00Z"}},
      {{"notificationId", ""}, {"actorName", "<b>Eve</b> & co"}, {"availableAt", "2026-01-02T00:00:00Z"}},
      {{"notificationId", 42},
       {"actionType", "album_exploded"},
       {"photoCount", "3"},
       {"availableAt", "2026-01-03T00:00:00Z"}},
  });
  control("POST", "/shared-activity/events", {{"email", "prog@example.org"}, {"events", events}});
  const Json listed = api("GET", "/notifications/shared-activity?limit=50")["data"];
  ASSERT_EQ(listed.size(), 3u);
  // Whole objects are compared, so a value that was tidied up, such as "3" turned into a number,
  // would fail.
  EXPECT_EQ(listed[0], events[2]);
  EXPECT_EQ(listed[1], events[1]);
  EXPECT_EQ(listed[2], events[0]);

  Json many = Json::array();
  // Together with the three events above, 58 are now stored, more than the 50 asked for.
  for (int i = 0; i < 55; ++i) many.push_back({{"notificationId", "n" + std::to_string(i)}});
  control("POST", "/shared-activity/events", {{"email", "prog@example.org"}, {"events", many}});
  EXPECT_EQ(api("GET", "/notifications/shared-activity?limit=50")["data"].size(), 50u);
  api("GET", "/notifications/shared-activity?limit=five", nullptr, 422);
}

TEST_F(SharingProgram, EligibilityFollowsSharesUnlessForced) {
  // Fetches the status on each call, so the value is never older than the control call before it.
  const auto eligible = [&] { return api("GET", "/sync/status")["data"]["sharedActivityPollingEligible"]; };
  EXPECT_EQ(eligible(), false);
  control("POST", "/shared-activity/eligibility", {{"email", "prog@example.org"}, {"value", true}});
  EXPECT_EQ(eligible(), true);
  // Null takes the forced value away again, and the answer is once more worked out from the
  // shares. There are none yet, hence false.
  control("POST", "/shared-activity/eligibility", {{"email", "prog@example.org"}, {"value", nullptr}});
  EXPECT_EQ(eligible(), false);
  api("POST", "/shares/albums/trip/invitations", {{"email", "friend@example.org"}, {"role", "viewer"}}, 201);
  EXPECT_EQ(eligible(), true) << "an invitation waiting for an answer";
  // A forced false wins over the invitation, just as the forced true won over having no shares.
  control("POST", "/shared-activity/eligibility", {{"email", "prog@example.org"}, {"value", false}});
  EXPECT_EQ(eligible(), false);
}

TEST_F(SharingProgram, ScriptedS3ChecksFailAndPass) {
  const Json s3 = {{"storageKind", "s3"}, {"provider", "s3"}, {"endpoint", "https://s3.example.org"},
                   {"region", ""},        {"bucket", "b"},    {"keyPrefix", ""},
                   {"accessKey", "a"},    {"secretKey", "s"}, {"usePathStyle", false}};
  // The connection is the first check, so failing it ends the run after a single entry.
  control("POST", "/storage/checks", {{"email", "prog@example.org"}, {"fail", {{"connect", "No route to host."}}}});
  const Json failed = api("PUT", "/account/storage", s3, 422);
  EXPECT_EQ(failed["data"]["checks"].size(), 1u);
  EXPECT_EQ(failed["data"]["checks"][0]["detail"], "No route to host.");
  // An empty object replaces the earlier script, and the same body then passes.
  control("POST", "/storage/checks", {{"email", "prog@example.org"}, {"fail", Json::object()}});
  EXPECT_EQ(api("PUT", "/account/storage", s3)["data"]["configuration"]["verified"], true);
  // An unknown step name is refused, so a misspelt one can't leave a test without the failure it
  // meant to script.
  control("POST", "/storage/checks", {{"email", "prog@example.org"}, {"fail", {{"teleport", "x"}}}}, 422);
}

TEST_F(SharingProgram, LinksCanBeAgedRevokedAndFaulted) {
  api("POST", "/shares/links", {{"clientAlbumId", "trip"}, {"allowDownloads", false}}, 201);
  api("POST", "/shares/links", {{"clientAlbumId", "trip"}, {"allowDownloads", false}}, 201);
  // The control route lists the links with their tokens, which the paths below need. Both links
  // are alike, so it doesn't matter which one is aged and which revoked.
  const Json links = control("GET", "/shares/links", nullptr)["data"];
  ASSERT_EQ(links.size(), 2u);
  const std::string aged = links[0]["token"];
  const std::string revoked = links[1]["token"];
  // Opens before the ageing, so that the later 404 is known to come from the expiry.
  api("GET", "/public/albums/" + aged, nullptr, 200, "");
  control("POST", "/shares/links/" + aged + "/age", {{"expire", true}});
  api("GET", "/public/albums/" + aged, nullptr, 404, "");
  control("POST", "/shares/links/" + revoked + "/revoke", Json::object());
  api("POST", "/public/albums/" + revoked, Json::object(), 404, "");

  control("POST", "/faults", {{"kind", "status"}, {"status", 503}, {"method", "GET"}, {"path", "/shares/links"}});
  // The fault was set for the bare path and still applies with a query behind it.
  api("GET", "/shares/links?clientAlbumId=trip", nullptr, 503);
  const Json log = control("GET", "/log", nullptr)["data"];
  // The last entry is the faulted call, so fetching the log must not have added an entry of its
  // own before it.
  EXPECT_EQ(log.back()["fault"].get<std::string>().empty(), false) << log.back();
}

TEST_F(SharingProgram, APreviewCanBeAnAddressOfAnotherScheme) {
  // Puts the item and its bytes in place through one control call, without the steps of an upload.
  control("POST", "/sync/media",
          {{"email", "prog@example.org"}, {"clientMediaId", "m1"}, {"clientAlbumId", "trip"}, {"content", "hello"}});
  api("POST", "/shares/links", {{"clientAlbumId", "trip"}}, 201);
  const std::string token = control("GET", "/shares/links", nullptr)["data"][0]["token"];
  const Json item = api("POST", "/public/albums/" + token, Json::object(), 200, "")["data"]["media"][0];
  EXPECT_EQ(curl(program_.caFile(), "GET", item["previewUrl"]).body, "hello");
  control("POST", "/public/previews", {{"email", "prog@example.org"}, {"clientMediaId", "m1"}, {"serve", "scheme"}});
  // The link is opened again because the item fetched earlier still holds the old address.
  const Json changed = api("POST", "/public/albums/" + token, Json::object(), 200, "")["data"]["media"][0];
  EXPECT_EQ(changed["previewUrl"].get<std::string>().rfind("http://", 0), 0u) << changed;
}

}  // namespace
}  // namespace lumarex::test_service
