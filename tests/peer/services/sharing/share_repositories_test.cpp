// The share and link repositories against the loopback service: every call
// once with its request as sent, the answers' "data" rules over scripted
// answers, and ids that must never reach another route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/async.hpp"
#include "models/record_type_error.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/replies.hpp"
#include "service/sync_state.hpp"
#include "services/sharing/album_share_link_repository.hpp"
#include "services/sharing/share_repository.hpp"
#include "support/time_zone.hpp"

namespace lumarex::testing {
namespace {

using test_service::LoggedRequest;
using test_service::Reply;
using test_service::SeededAccount;
using Json = nlohmann::ordered_json;

// Status and content type are fixed whatever the body holds, so a test can also send text that is
// not JSON under a JSON content type.
Reply ok(const std::string& body) {
  return Reply{200, "application/json", body, {}};
}

// The ordered JSON type keeps keys as they were sent, so comparisons cover order as well as names.
// A sorting type would put "allowDownloads" before "clientAlbumId" and the expected lists would no
// longer match.
std::vector<std::string> keysOf(const std::string& body) {
  std::vector<std::string> keys;
  const Json parsed = Json::parse(body);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  return keys;
}

// Olga owns the one album, "trip", and Ana is the guest. Both are signed in, and their tokens are
// passed to the calls explicitly.
class ShareRepositoriesTest : public ServiceClientTest {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    ownerToken = service().state().createSignedInAccount(SeededAccount{.email = "olga@example.org", .name = "Olga"});
    guestToken = service().state().createSignedInAccount(SeededAccount{.email = "ana@example.org", .name = "Ana"});
    ownerId = accountId("olga@example.org");
    guestId = accountId("ana@example.org");
    // with() hands back what its callback returns, as accountId() relies on; the 0 here is unused.
    service().state().with([&](test_service::ServiceData& data) {
      test_service::SyncAlbumRow row;
      row.clientAlbumId = "trip";
      row.title = "Trip";
      data.area<test_service::SyncState>().putAlbum(ownerId, row, data.now());
      return 0;
    });
    // Done last, so that only() counts just the requests a test makes itself.
    service().log().clear();
  }

  std::int64_t accountId(const std::string& email) {
    return service().state().with([&](test_service::ServiceData& data) { return data.accountByEmail(email)->id; });
  }

  // The link repository takes ownership of its client, so each one gets a new client. A suffix
  // such as "/script" is added to the origin and so goes before every path.
  std::unique_ptr<OwnedApiClient> ownClient(const std::string& suffix = "") {
    const auto origin = originOf(service().origin());
    return std::make_unique<OwnedApiClient>(
        ServiceEndpoint(service().origin() + suffix, TrustedTestOrigin{*origin, service().caFile()}));
  }

  // The one request logged since the last clear.
  LoggedRequest only() {
    // The count is an EXPECT because the function must return a value. With no entries a default
    // request goes back, so the caller's checks fail instead of reading an empty list. Clearing
    // the log means that each call under test needs exactly one only() before the next.
    auto entries = service().log().entries();
    EXPECT_EQ(entries.size(), 1u);
    service().log().clear();
    return entries.empty() ? LoggedRequest{} : entries.front();
  }

  template <typename T>
  T drive(Task<T> task) {
    return runUntilComplete(std::move(task));
  }

  std::string ownerToken;
  std::string guestToken;
  std::int64_t ownerId = 0;
  std::int64_t guestId = 0;
};

struct Sent {
  // Not owned. Paths joined at run time are passed as c_str() of a temporary, which lives only
  // until the end of the expectSent statement, so a Sent built that way must not be kept in a
  // variable.
  const char* call;
  std::vector<std::string> bodyKeys;  // empty: no body at all
  bool authorized = true;
};

void expectSent(const LoggedRequest& request, const Sent& sent) {
  // apiPath has neither the "/api" prefix that rawPath carries nor the query, which is why the
  // query is checked separately where it matters.
  EXPECT_EQ(request.method + " " + request.apiPath, sent.call);
  if (sent.bodyKeys.empty()) {
    // Accepts both no body and an empty object. Tests that need one of the two check request.body
    // themselves afterwards.
    EXPECT_TRUE(request.body.empty() || request.body == "{}") << sent.call << ": " << request.body;
  } else {
    EXPECT_EQ(keysOf(request.body), sent.bodyKeys) << sent.call;
  }
  EXPECT_EQ(request.hasHeader("Authorization"), sent.authorized) << sent.call;
}

// The steps depend on each other: the first invitation's id is resent and then accepted, Ana must
// be a member before her role can change, and she is removed before she is invited again. Moving a
// step changes what the later ones find.
TEST_F(ShareRepositoriesTest, EveryCallOnceAgainstTheService) {
  ShareRepository shares(api());

  const auto sent = drive(shares.inviteAlbum("trip", "ana@example.org", AlbumShareRole::collaborator, ownerToken));
  EXPECT_EQ(sent.albumTitle, "Trip");
  EXPECT_EQ(sent.role, AlbumShareRole::collaborator);
  auto request = only();
  expectSent(request, {"POST /shares/albums/trip/invitations", {"email", "role"}});
  // The key check above covers names and order; this one adds the values, with the role sent as
  // text.
  EXPECT_EQ(Json::parse(request.body), Json::parse(R"({"email":"ana@example.org","role":"collaborator"})"));

  const auto received = drive(shares.fetchPendingInvitations(guestToken));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].invitationId, sent.invitationId);
  EXPECT_EQ(received[0].inviterName, "Olga");
  expectSent(only(), {"GET /shares/invitations", {}});

  drive(shares.resendInvitation("trip", sent.invitationId, ownerToken));
  request = only();
  expectSent(request, {("POST /shares/albums/trip/invitations/" + sent.invitationId + "/resend").c_str(), {}});
  EXPECT_EQ(request.body, "{}");

  const auto accepted = drive(shares.acceptInvitation(sent.invitationId, guestToken));
  EXPECT_EQ(accepted.invitationId, sent.invitationId);
  request = only();
  expectSent(request, {("POST /shares/invitations/" + sent.invitationId + "/accept").c_str(), {}});
  EXPECT_EQ(request.body, "{}");

  const auto access = drive(shares.fetchAlbumAccess("trip", ownerToken));
  // The owner comes first, then Ana. Her accepted invitation is no longer listed as pending.
  ASSERT_EQ(access.members.size(), 2u);
  EXPECT_EQ(access.members[0].role, AlbumShareRole::owner);
  EXPECT_EQ(access.members[1].name, "Ana");
  EXPECT_TRUE(access.pendingInvitations.empty());
  expectSent(only(), {"GET /shares/albums/trip", {}});

  // The member id in the path is the guest's account id in decimal.
  const std::string member = std::to_string(guestId);
  const auto changed = drive(shares.updateMemberRole("trip", member, AlbumShareRole::viewer, ownerToken));
  EXPECT_EQ(changed.role, AlbumShareRole::viewer);
  request = only();
  expectSent(request, {("PUT /shares/albums/trip/members/" + member).c_str(), {"role"}});
  EXPECT_EQ(Json::parse(request.body)["role"], "viewer");

  const auto removed = drive(shares.removeMember("trip", member, ownerToken));
  EXPECT_EQ(removed.memberId, member);
  expectSent(only(), {("DELETE /shares/albums/trip/members/" + member).c_str(), {}});

  const auto again = drive(shares.inviteAlbum("trip", "ana@example.org", AlbumShareRole::viewer, ownerToken));
  // The result is dropped on purpose: the call confirms one request and empties the log, so the
  // next only() sees just the decline.
  only();
  const auto declined = drive(shares.declineInvitation(again.invitationId, guestToken));
  EXPECT_EQ(declined.invitationId, again.invitationId);
  expectSent(only(), {("POST /shares/invitations/" + again.invitationId + "/decline").c_str(), {}});

  // The earlier invitations were accepted or declined, so revoking needs a new one. SetUp creates
  // no account for this address, and the invitation is made all the same.
  const auto other = drive(shares.inviteAlbum("trip", "bo@example.org", AlbumShareRole::viewer, ownerToken));
  only();
  drive(shares.revokeInvitation("trip", other.invitationId, ownerToken));
  request = only();
  expectSent(request, {("DELETE /shares/albums/trip/invitations/" + other.invitationId).c_str(), {}});
  // The DELETE has no body at all, while the POST calls without fields send "{}". expectSent would
  // let either pass.
  EXPECT_TRUE(request.body.empty());

  AlbumShareLinkRepository links(ownClient());
  const auto link = drive(links.createLink("trip", std::nullopt, std::string("link-password-42"), ownerToken));
  EXPECT_TRUE(link.requiresPassword);
  EXPECT_TRUE(link.active);
  request = only();
  // A missing expiry is left out of the body and not sent as null. The download flag is sent
  // although the call has no argument for it.
  expectSent(request, {"POST /shares/links", {"clientAlbumId", "password", "allowDownloads"}});
  EXPECT_EQ(Json::parse(request.body)["allowDownloads"], false);

  const auto listed = drive(links.fetchLinks(ownerToken, "trip"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].token, link.token);
  request = only();
  expectSent(request, {"GET /shares/links", {}});
  EXPECT_EQ(request.query, "clientAlbumId=trip");

  const auto unlocked = drive(links.unlockLink(ownerToken, link.id));
  EXPECT_EQ(unlocked.id, link.id);
  request = only();
  expectSent(request, {("POST /shares/links/" + std::to_string(link.id) + "/unlock").c_str(), {}});
  EXPECT_EQ(request.body, "{}");

  // The public calls go out without authorization while the owner is signed
  // in on the same client.
  const auto probe = drive(links.probeSharedAlbum(link.token));
  EXPECT_EQ(probe["albumTitle"], "Trip");
  EXPECT_EQ(probe["requiresPassword"], true);
  expectSent(only(), {("GET /public/albums/" + link.token).c_str(), {}, false});

  const auto opened = drive(links.openSharedAlbum(link.token, std::string("link-password-42")));
  EXPECT_EQ(opened.title, "Trip");
  request = only();
  expectSent(request, {("POST /public/albums/" + link.token).c_str(), {"password"}, false});

  drive(links.revokeLink(ownerToken, link.id));
  request = only();
  expectSent(request, {("DELETE /shares/links/" + std::to_string(link.id)).c_str(), {}});
  EXPECT_TRUE(request.body.empty());

  scan().add("link-password-42");
}

TEST_F(ShareRepositoriesTest, ExpiryGoesOutInUtcWithMilliseconds) {
  ScopedTimeZone zone("UTC-2");  // two hours east
  AlbumShareLinkRepository links(ownClient());
  // 14:00 in a zone two hours east is 12:00 in UTC, which is the hour expected below.
  const auto local = localtime::fromLocal({.year = 2031, .month = 1, .day = 2, .hour = 14});
  drive(links.createLink("trip", local, std::nullopt, ownerToken));
  auto request = only();
  EXPECT_EQ(keysOf(request.body), (std::vector<std::string>{"clientAlbumId", "expiresAt", "allowDownloads"}));
  // A whole second still carries three zero digits.
  EXPECT_EQ(Json::parse(request.body)["expiresAt"], "2031-01-02T12:00:00.000Z");

  drive(links.createLink("trip", local + std::chrono::microseconds(123456), std::nullopt, ownerToken));
  // With 123456 microseconds the fraction grows to six digits, so nothing below a millisecond is
  // cut off.
  EXPECT_EQ(Json::parse(only().body)["expiresAt"], "2031-01-02T12:00:00.123456Z");

  // No password and no expiry: exactly the album and the download flag.
  drive(links.createLink("trip", std::nullopt, std::nullopt, ownerToken));
  EXPECT_EQ(Json::parse(only().body), Json::parse(R"({"clientAlbumId":"trip","allowDownloads":false})"));
}

TEST_F(ShareRepositoriesTest, DataRulesOverScriptedAnswers) {
  // Two ways to the same scripted answers: the shared scripted client for shares, and an owned
  // client with the "/script" suffix for links.
  ShareRepository shares(scriptedApi());
  AlbumShareLinkRepository links(ownClient("/script"));

  // Accepted on the service, but the answer has no record: the call fails.
  script(ok(R"({"message":"accepted"})"));
  // For calls that return one record, a "data" that is missing, null or a list raises the same
  // error, as this check and the next two show.
  EXPECT_THROW(drive(shares.acceptInvitation("inv1", guestToken)), RecordTypeError);
  script(ok(R"({"data":null})"));
  EXPECT_THROW(drive(shares.inviteAlbum("trip", "bo@example.org", AlbumShareRole::viewer, ownerToken)),
               RecordTypeError);
  script(ok(R"({"data":[]})"));
  EXPECT_THROW(drive(shares.declineInvitation("inv1", guestToken)), RecordTypeError);

  script(ok(R"({"data":{}})"));
  // Reading access is lenient where the calls above are strict: an empty record and a missing one
  // both give the default value.
  EXPECT_EQ(drive(shares.fetchAlbumAccess("trip", ownerToken)), AlbumShareAccess{});
  script(ok(R"({})"));
  EXPECT_EQ(drive(shares.fetchAlbumAccess("trip", ownerToken)), AlbumShareAccess{});
  script(ok(R"({"data":null})"));
  EXPECT_TRUE(drive(shares.fetchPendingInvitations(guestToken)).empty());
  script(ok(R"({"data":[{"invitationId":"a"},"b"]})"));
  // One element that is not a record fails the whole list; it is not skipped.
  EXPECT_THROW(drive(shares.fetchPendingInvitations(guestToken)), RecordTypeError);
  script(ok(R"({"data":{"invitationId":"a"}})"));
  // A single record is not taken as a list of one.
  EXPECT_THROW(drive(shares.fetchPendingInvitations(guestToken)), RecordTypeError);

  // A link call with no record reads as an empty link; revoking ignores the
  // answer's body altogether.
  script(ok(R"({})"));
  // One scripted answer serves this call and the next three. The 32-letter token has a form the
  // link calls accept, so the request really goes out.
  EXPECT_EQ(drive(links.createLink("trip", std::nullopt, std::nullopt, ownerToken)), AlbumShareLink{});
  EXPECT_EQ(drive(links.unlockLink(ownerToken, 3)), AlbumShareLink{});
  EXPECT_EQ(drive(links.probeSharedAlbum(std::string(32, 'a'))), Json::object());
  EXPECT_EQ(drive(links.openSharedAlbum(std::string(32, 'a'), std::nullopt)), SharedAlbumContents{});
  script(ok("this is not JSON"));
  EXPECT_NO_THROW(drive(links.revokeLink(ownerToken, 3)));
  script(ok(R"({"data":[1,2]})"));
  EXPECT_NO_THROW(drive(links.revokeLink(ownerToken, 3)));

  // Service failures reach the caller unchanged.
  script(test_service::errorReply(404, "This link is no longer available.", {}, "link_unavailable"));
  // A plain try block, because both the status and the message are checked. ADD_FAILURE records a
  // failure without throwing, so it does not end up in the handler.
  try {
    drive(links.openSharedAlbum(std::string(32, 'a'), std::nullopt));
    ADD_FAILURE() << "opened";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode(), 404);
    EXPECT_EQ(error.message(), "This link is no longer available.");
  }
}

TEST_F(ShareRepositoriesTest, IdsNeverReachAnotherRoute) {
  ShareRepository shares(api());
  AlbumShareLinkRepository links(ownClient());

  // Refused before anything is sent.
  for (const char* id : {"", ".", ".."}) {
    // Encoding cannot help with these ids: an empty one leaves no segment, and dot segments are
    // resolved away, so "/shares/albums/.." would become "/shares/".
    EXPECT_THROW(drive(shares.fetchAlbumAccess(id, ownerToken)), InvalidPathId) << id;
    EXPECT_THROW(drive(shares.acceptInvitation(id, guestToken)), InvalidPathId) << id;
    EXPECT_THROW(drive(shares.removeMember("trip", id, ownerToken)), InvalidPathId) << id;
  }
  // Link tokens are held to a stricter rule than album ids: "a/b" is refused here, while as an
  // album id it is encoded and sent.
  for (const std::string& token :
       {std::string("a/b"), std::string(".."), std::string(16, 'a') + "%2F", std::string()}) {
    EXPECT_THROW(drive(links.probeSharedAlbum(token)), InvalidPathId) << token;
    EXPECT_THROW(drive(links.openSharedAlbum(token, std::string("pw-not-sent-1"))), InvalidPathId) << token;
  }
  // An empty log shows that the refusals came before any request, so the password passed above was
  // not sent either.
  EXPECT_TRUE(service().log().entries().empty());

  // Sent as one segment: the service finds no such album or invitation.
  const struct {
    const char* id;
    // The id as it must appear on the wire. In "%2F" the percent sign itself becomes "%25", giving
    // "%252F", so one decoding returns the id and not a slash.
    const char* raw;
  } cases[] = {{"a/b", "a%2Fb"}, {"%2F", "%252F"}, {"trip/invitations", "trip%2Finvitations"}};
  // "trip" is a real album, so an unencoded "trip/invitations" would land on that album's
  // invitations path. A 404 alone could hide this, which is why the path is compared too.
  for (const auto& c : cases) {
    try {
      drive(shares.fetchAlbumAccess(c.id, ownerToken));
      ADD_FAILURE() << c.id;
    } catch (const ApiException& error) {
      EXPECT_EQ(error.statusCode(), 404) << c.id;
    }
    EXPECT_EQ(only().rawPath, std::string("/api/shares/albums/") + c.raw);
    try {
      drive(shares.acceptInvitation(c.id, guestToken));
      ADD_FAILURE() << c.id;
    } catch (const ApiException& error) {
      EXPECT_EQ(error.statusCode(), 404) << c.id;
    }
    // The id sits in the middle of this path, so the check also shows that "/accept" still follows
    // it as a segment of its own.
    EXPECT_EQ(only().rawPath, std::string("/api/shares/invitations/") + c.raw + "/accept");
  }
  // Nothing was shared along the way.
  EXPECT_TRUE(drive(shares.fetchPendingInvitations(guestToken)).empty());
}

}  // namespace
}  // namespace lumarex::testing
