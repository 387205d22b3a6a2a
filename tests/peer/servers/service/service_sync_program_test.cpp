// The sync area driven through the program's control routes with curl, as a
// test in another process drives it.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "raw_https.hpp"
#include "service_program.hpp"

namespace lumarex::test_service {
namespace {

using Json = nlohmann::json;

// Drives a separately started program in two ways. control sends to the "/__test" routes without a
// token and plays the outside world: other clients, faults, settings. api sends to the public
// routes with the account's token, as a client would. Tests arrange something through control and
// check through api what a client sees of it.
class SyncProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program_.line().is_object()) << "the program printed no JSON line";
    // One call creates the account, signs it in and turns sync on, so no test here has to
    // register.
    const Json account =
        control("POST", "/accounts", {{"email", "prog@example.org"}, {"signIn", true}, {"syncEnabled", true}});
    token_ = account["data"]["token"];
  }

  // The body is always sent as JSON; a route that needs no values gets an empty object. Sends no
  // token.
  Json control(const std::string& method, const std::string& path, const Json& body, int expected = 200) {
    const CurlAnswer answer = curl(program_.caFile(), method, program_.origin() + "/__test" + path, body.dump());
    EXPECT_EQ(answer.status, expected) << method << " " << path << ": " << answer.body;
    return Json::parse(answer.body, nullptr, false);
  }

  // The expected status is part of the call, so a refusal is tested by naming it, as with 403, 405
  // and 401 below.
  Json api(const std::string& method, const std::string& path, const Json& body = nullptr, int expected = 200) {
    const CurlAnswer answer =
        curl(program_.caFile(), method, program_.url() + path, body.is_null() ? std::string() : body.dump(), token_);
    EXPECT_EQ(answer.status, expected) << method << " " << path << ": " << answer.body;
    return Json::parse(answer.body, nullptr, false);
  }

  // gtest builds a new fixture for each test, so each has a program of its own and no state
  // carries over. Several threads are needed because a parked request holds one while the wait and
  // release calls must still be answered.
  ServiceProgramProcess program_{{"--threads", "8"}};
  std::string token_;
};

TEST_F(SyncProgram, AnotherClientsItemsShowAndAgeOut) {
  control("POST", "/sync/media",
          {{"email", "prog@example.org"}, {"clientMediaId", "m1"}, {"clientAlbumId", "a1"}, {"content", "hello"}});
  const Json library = api("GET", "/sync/status")["data"]["library"];
  EXPECT_EQ(library["mediaCount"], 1);
  const Json links = api("POST", "/sync/media/download-urls", {{"clientMediaIds", {"m1"}}})["data"];
  // Fetched without a token: the link alone is enough to read the content.
  EXPECT_EQ(curl(program_.caFile(), "GET", links["urls"][0]["url"]).body, "hello");

  control("POST", "/sync/media/delete", {{"email", "prog@example.org"}, {"clientMediaId", "m1"}});
  EXPECT_EQ(api("GET", "/sync/manifest")["data"]["media"].size(), 1u) << "the tombstone";
  // Zero seconds makes the tombstone from a moment ago old enough, so the test need not wait.
  control("POST", "/sync/tombstones/age-out", {{"olderThanSeconds", 0}});
  EXPECT_TRUE(api("GET", "/sync/manifest")["data"]["media"].empty());
}

TEST_F(SyncProgram, WaitReturnsOnceARequestIsParked) {
  control("POST", "/faults", {{"kind", "park"}, {"method", "GET"}, {"path", "/sync/status"}});
  // On a thread of its own, because the call does not return until the request is released.
  auto parked = std::async(std::launch::async, [&] { return api("GET", "/sync/status"); });
  // Waits until the request is really held. Releasing before it had arrived would let go of
  // nothing and leave it parked.
  EXPECT_EQ(control("POST", "/wait", {{"parked", 1}, {"path", "/api/sync/*"}, {"limitMs", 5000}})["data"]["reached"],
            true);
  control("POST", "/release", Json::object());
  EXPECT_EQ(parked.get()["data"]["syncEnabled"], true);
  // Counts calls that were made already, so this returns without a new request.
  EXPECT_EQ(control("POST", "/wait", {{"call", "GET /sync/status"}, {"count", 1}})["data"]["reached"], true);
  // A wait that is not met ends with 408 once its limit, here 50 ms, has passed.
  control("POST", "/wait", {{"call", "GET /never"}, {"count", 1}, {"limitMs", 50}}, 408);
}

TEST_F(SyncProgram, SettingsSharingAndReuploadMarks) {
  // "absent" is a setting, not a time: it makes the status leave the key out.
  control("PATCH", "/sync/settings", {{"email", "prog@example.org"}, {"lastChangeAt", "absent"}, {"readOnly", true}});
  const Json status = api("GET", "/sync/status")["data"];
  EXPECT_FALSE(status.contains("lastChangeAt"));
  EXPECT_EQ(status["readOnly"], true);

  // Makes the account a viewer of an album without needing a second account to share it.
  control("POST", "/sync/albums/share",
          {{"email", "prog@example.org"}, {"clientAlbumId", "s1"}, {"role", "viewer"}, {"title", "Family"}});
  // The upload is described in full, so the viewer role is what it is refused for.
  const Json refused = api("POST", "/sync/uploads/initiate",
                           {{"clientAlbumId", "s1"},
                            {"clientMediaId", "x"},
                            {"originalFilename", "x.jpg"},
                            {"mediaKind", "image"},
                            {"mimeType", "image/jpeg"},
                            {"sizeBytes", 3},
                            {"checksumSha256", nullptr},
                            {"quickHash", nullptr},
                            {"clientUpdatedAt", "2026-06-01T10:00:00Z"}},
                           403);
  EXPECT_EQ(refused["code"], "album_view_only");

  control("POST", "/sync/media", {{"email", "prog@example.org"}, {"clientMediaId", "m2"}, {"content", "abc"}});
  control("POST", "/sync/media/needs-reupload", {{"email", "prog@example.org"}, {"clientMediaId", "m2"}});
  // Starts as false, so a manifest without "m2" fails the check as well.
  bool marked = false;
  const Json page = api("GET", "/sync/manifest");
  for (const auto& row : page["data"]["media"]) {
    if (row["clientMediaId"] == "m2") marked = row["needsReupload"];
  }
  EXPECT_TRUE(marked);

  // Makes the move route answer 405, so a client can be tested against a service without it.
  control("PATCH", "/sync/settings", {{"moveEndpoint", "method_not_allowed"}});
  api("POST", "/sync/media/move", {{"moves", Json::array()}}, 405);
  EXPECT_EQ(
      control("POST", "/sessions/revoke", {{"email", "prog@example.org"}, {"deviceName", "linux"}})["data"]["revoked"],
      1);
  // The session is revoked, so token_ is of no more use; this has to stay the last step.
  api("GET", "/sync/status", nullptr, 401);
}

}  // namespace
}  // namespace lumarex::test_service
