// Album sharing over raw HTTPS: invitations answered, what a member's
// library holds, roles, removal, and the events each step leaves.
#include <gtest/gtest.h>

#include "area_fixture.hpp"
#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"

namespace lumarex::test_service {
namespace {

using nlohmann::json;

// Gives each test two accounts, Ann and Ben, and an album "trip" that Ann owns with one item in it
// and nobody else can see yet. Tests act as either person by passing that person's token to call,
// then check three views of the outcome: the answer itself, the manifest each person is given, and
// the shared-activity events. The small helpers wrap the requests that recur. Events are read by
// position, which relies on the service listing the newest first.
class Sharing : public AreaFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up before anything below uses its helpers.
    AreaFixture::SetUp();
    ann_ = signUp("ann@example.org", "Ann");
    ben_ = signUp("ben@example.org", "Ben");
    putAlbum(ann_, "trip", "Trip");
    // A fatal failure in SetUp keeps gtest from running the test body, so the viewer and
    // collaborator tests do not go looking for an item that was not stored.
    ASSERT_EQ(upload(ann_, "beach", "trip", "beach bytes").status, 200);
  }

  // Reads one page of up to 50 events and does not ask for more, so a test that causes more than
  // that would see a shortened list. A wrong status is recorded as a failure, but the data is
  // still returned.
  json events(const Person& person) {
    const Answer answer = call("GET", "/notifications/shared-activity?limit=50", std::string(), person.token);
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.data();
  }

  // Reduces the events to their action names in the order served. Comparing the whole list catches
  // an extra or repeated event as well as a missing one.
  std::vector<std::string> actions(const Person& person) {
    std::vector<std::string> list;
    for (const auto& event : events(person)) list.push_back(event["actionType"]);
    return list;
  }

  // Takes the flag from the sync status, where a client learns whether polling for activity is
  // worth it. A value that is not a boolean throws instead of reading as false.
  bool eligible(const Person& person) {
    return call("GET", "/sync/status", std::string(), person.token).data()["sharedActivityPollingEligible"];
  }

  // Sends the address exactly as given, so a test can vary its letter case. The returned id is
  // what the accept, decline, resend and revoke paths need; an answer object without one gives an
  // empty string.
  std::string invite(const Person& by, const std::string& album, const std::string& email, const std::string& role) {
    const Answer answer =
        call("POST", "/shares/albums/" + album + "/invitations", json{{"email", email}, {"role", role}}, by.token);
    // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions that return
    // void.
    EXPECT_EQ(answer.status, 201) << answer.text;
    return answer.data().value("invitationId", std::string());
  }

  Person ann_;
  Person ben_;
};

// Follows one membership from invitation to removal. The order matters: the event lists at the end
// are the sum of all the steps before them.
TEST_F(Sharing, AViewerJoinsCannotUploadAndIsRemovedAgain) {
  // The baseline: with no invitation and no shared album there is nothing to poll for.
  EXPECT_FALSE(eligible(ben_));
  const std::string invitation = invite(ann_, "trip", "Ben@Example.org", "viewer");
  EXPECT_TRUE(eligible(ben_)) << "an invitation to answer makes polling worth while";

  const Answer pending = call("GET", "/shares/invitations", std::string(), ben_.token);
  // Fatal, since the lines below index the first element.
  ASSERT_EQ(pending.data().size(), 1u);
  EXPECT_EQ(pending.data()[0]["invitationId"], invitation);
  EXPECT_EQ(pending.data()[0]["albumTitle"], "Trip");
  EXPECT_EQ(pending.data()[0]["inviterName"], "Ann");
  EXPECT_EQ(pending.data()[0]["role"], "viewer");
  // The list holds invitations to answer, not those sent, so the inviter's own list stays empty.
  EXPECT_TRUE(call("GET", "/shares/invitations", std::string(), ann_.token).data().empty());

  const Answer accepted = call("POST", "/shares/invitations/" + invitation + "/accept", std::string("{}"), ben_.token);
  ASSERT_EQ(accepted.status, 200) << accepted.text;
  EXPECT_EQ(accepted.data()["status"], "accepted");
  EXPECT_EQ(accepted.data()["acceptedAlbumClientAlbumId"], "trip");

  const json album = manifestAlbum(ben_, "trip");
  // A null here means the album is not in Ben's manifest at all, and the role checks below would
  // have nothing to read.
  ASSERT_FALSE(album.is_null());
  EXPECT_EQ(album["shared"], true);
  EXPECT_EQ(album["sharedRole"], "viewer");
  EXPECT_EQ(album["canEditMedia"], false);
  EXPECT_EQ(album["canManageShare"], false);
  // The role is told from the reader's side: the same album says "viewer" to Ben and "owner" to
  // Ann.
  EXPECT_EQ(manifestAlbum(ann_, "trip")["sharedRole"], "owner");
  ASSERT_FALSE(manifestMedia(ben_, "beach").is_null());
  // The inner braces around a single string make a JSON array of one element, which is the form
  // the route is given for a list of ids.
  const Answer links = call("POST", "/sync/media/download-urls", json{{"clientMediaIds", {"beach"}}}, ben_.token);
  ASSERT_EQ(links.data()["urls"].size(), 1u) << links.text;
  // Ann uploaded these bytes, so a member's link leads to the owner's content.
  EXPECT_EQ(fetchUrl(links.data()["urls"][0]["url"]).body, "beach bytes");

  // Ben can read the album but not add to it. The code is checked next to the status because 403
  // is also the answer to other refusals, such as the one below.
  const Answer refused = upload(ben_, "selfie", "trip", "selfie bytes");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["code"], "album_view_only");
  EXPECT_EQ(
      call("POST", "/shares/albums/trip/invitations", json{{"email", "cy@example.org"}, {"role", "viewer"}}, ben_.token)
          .status,
      403)
      << "a member does not manage the share";

  // A member is named by account id in the path, not by address or invitation.
  const Answer removed =
      call("DELETE", "/shares/albums/trip/members/" + std::to_string(ben_.id), std::string(), ann_.token);
  ASSERT_EQ(removed.status, 200) << removed.text;
  EXPECT_EQ(removed.data()["role"], "viewer");
  // The album does not simply drop out of Ben's manifest. It comes back as a tombstone, which
  // tells a client that already holds a copy to remove it.
  const json tombstone = manifestAlbum(ben_, "trip");
  EXPECT_TRUE(tombstone.contains("deletedAt")) << tombstone;
  // The album's items get tombstones for Ben too, while the next line shows Ann's view of the same
  // item is untouched.
  EXPECT_FALSE(manifestMedia(ben_, "beach")["deletedAt"].is_null());
  EXPECT_TRUE(manifestMedia(ann_, "beach")["deletedAt"].is_null()) << "the owner keeps the album";
  EXPECT_FALSE(eligible(ben_));

  // One event per step, for the account it concerns, newest first.
  EXPECT_EQ(actions(ben_), (std::vector<std::string>{"member_removed", "invitation_received"}));
  // Inviting and removing were Ann's own acts and leave her no event; Ben's acceptance is the one
  // step she has to be told about.
  EXPECT_EQ(actions(ann_), (std::vector<std::string>{"invitation_accepted"}));
  // Index 1 is the older of Ben's two events, the invitation; index 0 is the removal.
  const json received = events(ben_)[1];
  EXPECT_EQ(received["role"], "viewer");
  EXPECT_EQ(received["actorName"], "Ann");
  EXPECT_EQ(received["albumClientId"], "trip");
  EXPECT_EQ(received["albumTitle"], "Trip");
  // An exact time can be expected only because the service runs on a clock the tests control.
  EXPECT_EQ(received["availableAt"], "2026-06-01T12:00:00Z");
  EXPECT_NE(received["notificationId"], events(ben_)[0]["notificationId"]);
  // Each call to events sends a new request, so this compares the ids from two separate answers.
  // An id made up while answering would differ.
  EXPECT_EQ(events(ben_)[0]["notificationId"], events(ben_)[0]["notificationId"]) << "ids are stable";
}

// With two collaborators beside the owner, each change has one actor and two onlookers, so the
// test can tell "everyone else" from "everyone" and from "the owner".
TEST_F(Sharing, ACollaboratorsChangesReachTheOthersWithEvents) {
  Person cy = signUp("cy@example.org", "Cy");
  for (const Person* member : {&ben_, &cy}) {
    const std::string invitation = invite(ann_, "trip", member->email, "collaborator");
    // The body is empty here and "{}" in the viewer test; accepting has to work with both.
    ASSERT_EQ(call("POST", "/shares/invitations/" + invitation + "/accept", std::string(), member->token).status, 200);
  }
  EXPECT_EQ(manifestAlbum(ben_, "trip")["canEditMedia"], true);

  // The last argument makes this a video, so the event must count 0 photos and 1 video.
  ASSERT_EQ(upload(ben_, "clip", "trip", "clip bytes", "video").status, 200);
  for (const Person* other : {&ann_, &cy}) {
    EXPECT_FALSE(manifestMedia(*other, "clip").is_null());
    const json added = events(*other)[0];
    EXPECT_EQ(added["actionType"], "media_added");
    EXPECT_EQ(added["actorName"], "Ben");
    EXPECT_EQ(added["photoCount"], 0);
    EXPECT_EQ(added["videoCount"], 1);
  }
  // Ben was invited, so his list is not empty and front() is valid. His newest event must still be
  // an earlier one than the upload.
  EXPECT_NE(actions(ben_).front(), "media_added") << "no event for the actor";

  // Cy deletes an item that Ann uploaded: a collaborator's rights reach beyond their own items,
  // and the deletion shows in the owner's manifest.
  ASSERT_EQ(call("DELETE", "/sync/media/beach", std::string(), cy.token).status, 200);
  EXPECT_FALSE(manifestMedia(ann_, "beach")["deletedAt"].is_null());
  EXPECT_EQ(events(ann_)[0]["actionType"], "media_deleted");
  // "beach" was uploaded without naming a kind and counts as a photo.
  EXPECT_EQ(events(ann_)[0]["photoCount"], 1);

  // Putting an album under an id that exists updates it, so this is a rename and not a second
  // album. The event carries the new title.
  putAlbum(ann_, "trip", "Summer");
  EXPECT_EQ(manifestAlbum(ben_, "trip")["title"], "Summer");
  EXPECT_EQ(events(ben_)[0]["actionType"], "album_renamed");
  EXPECT_EQ(events(ben_)[0]["albumTitle"], "Summer");

  // Lowers Cy from collaborator to viewer without a new invitation; the event holds the role that
  // applies from now on.
  const Answer changed =
      call("PUT", "/shares/albums/trip/members/" + std::to_string(cy.id), json{{"role", "viewer"}}, ann_.token);
  ASSERT_EQ(changed.status, 200) << changed.text;
  EXPECT_EQ(manifestAlbum(cy, "trip")["sharedRole"], "viewer");
  EXPECT_EQ(events(cy)[0]["actionType"], "role_changed");
  EXPECT_EQ(events(cy)[0]["role"], "viewer");
  // Cy's token is the one from sign-up, so the new role takes hold on the next request without
  // signing in again.
  EXPECT_EQ(upload(cy, "late", "trip", "late bytes").body["code"], "album_view_only");
}

// Covers the invitation that exists before its account does, and then the path where it is
// declined.
TEST_F(Sharing, InvitationsToUnknownAddressesWaitForTheAccount) {
  // Nobody has signed up with this address yet, and invite still expects 201.
  const std::string invitation = invite(ann_, "trip", "dee@example.org", "collaborator");
  const Person dee = signUp("dee@example.org", "Dee");
  const Answer pending = call("GET", "/shares/invitations", std::string(), dee.token);
  ASSERT_EQ(pending.data().size(), 1u);
  EXPECT_EQ(pending.data()[0]["invitationId"], invitation);
  // The event is there although the invitation was made before Dee had an account to receive it.
  EXPECT_EQ(actions(dee), (std::vector<std::string>{"invitation_received"}));
  // A second read, to show that reading the list does not announce the invitation again.
  EXPECT_EQ(actions(dee).size(), 1u) << "announced once";
  EXPECT_EQ(events(dee)[0]["role"], "collaborator");

  const Answer declined = call("POST", "/shares/invitations/" + invitation + "/decline", std::string(), dee.token);
  ASSERT_EQ(declined.status, 200);
  EXPECT_EQ(declined.data()["status"], "declined");
  EXPECT_EQ(events(ann_)[0]["actionType"], "invitation_declined");
  // Declining is final. The answer is 409 here, while a revoked invitation answers 410 in the next
  // test.
  EXPECT_EQ(call("POST", "/shares/invitations/" + invitation + "/accept", std::string(), dee.token).status, 409);
  // Null and not a tombstone: Dee never had the album, so there is no copy to take back.
  EXPECT_TRUE(manifestAlbum(dee, "trip").is_null());
}

// Follows a pending invitation from the owner's side: sending it again, seeing it listed, and
// withdrawing it.
TEST_F(Sharing, ResendRevokeAndAccessList) {
  const std::string invitation = invite(ann_, "trip", ben_.email, "viewer");
  EXPECT_EQ(call("POST", "/shares/albums/trip/invitations/" + invitation + "/resend", std::string(), ann_.token).status,
            200);
  // Sending again leaves a second event for Ben but no second invitation; the access list below
  // still holds one.
  EXPECT_EQ(actions(ben_), (std::vector<std::string>{"invitation_received", "invitation_received"}));
  const Answer access = call("GET", "/shares/albums/trip", std::string(), ann_.token);
  ASSERT_EQ(access.data()["pendingInvitations"].size(), 1u);
  // The owner is listed as a member too, and comes first.
  EXPECT_EQ(access.data()["members"][0]["role"], "owner");

  EXPECT_EQ(call("DELETE", "/shares/albums/trip/invitations/" + invitation, std::string(), ann_.token).data()["status"],
            "revoked");
  EXPECT_TRUE(call("GET", "/shares/invitations", std::string(), ben_.token).data().empty());
  // Revoked before it was answered, so accepting it gives 410 and not the 409 of an invitation
  // already declined.
  EXPECT_EQ(call("POST", "/shares/invitations/" + invitation + "/accept", std::string(), ben_.token).status, 410);
  EXPECT_EQ(call("GET", "/shares/albums/trip", std::string(), ann_.token).data()["pendingInvitations"].size(), 0u);
}

TEST_F(Sharing, BadInvitationsAnswerFieldErrorsAndChangeNothing) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* field;  // empty: no field error expected
  };
  const std::vector<Case> cases = {
      {"malformed json", "{\"email\":", 422, "body"},
      {"not an object", "[1,2]", 422, "body"},
      {"no email", json{{"role", "viewer"}}.dump(), 422, "email"},
      {"email a number", json{{"email", 7}, {"role", "viewer"}}.dump(), 422, "email"},
      {"malformed email", json{{"email", "ben-at-example"}, {"role", "viewer"}}.dump(), 422, "email"},
      {"own address", json{{"email", "ANN@example.org"}, {"role", "viewer"}}.dump(), 422, "email"},
      {"owner role", json{{"email", "ben@example.org"}, {"role", "owner"}}.dump(), 422, "role"},
      {"unknown role", json{{"email", "ben@example.org"}, {"role", "Viewer"}}.dump(), 422, "role"},
      {"role a bool", json{{"email", "ben@example.org"}, {"role", true}}.dump(), 422, "role"},
  };
  for (const auto& c : cases) {
    const Answer answer = call("POST", "/shares/albums/trip/invitations", c.body, ann_.token);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.text;
    // The answer has to name the field at fault. A body that cannot be read as an object is
    // reported under "body".
    EXPECT_TRUE(answer.body["errors"].contains(c.field)) << c.name << ": " << answer.text;
  }
  // The body is valid this time, so the unknown album is the one reason to refuse, and the answer
  // is 404 instead of a field error.
  EXPECT_EQ(call("POST", "/shares/albums/nothing/invitations", json{{"email", "ben@example.org"}, {"role", "viewer"}},
                 ann_.token)
                .status,
            404);
  // Looks into the service's state instead of asking a route, so an invitation that was stored but
  // not listed would be found as well.
  EXPECT_EQ(state().with([](ServiceData& data) { return data.area<SharingState>().invitations.size(); }), 0u);
  // Several of the refused bodies named Ben's address; none of them may have reached him.
  EXPECT_TRUE(events(ben_).empty());
}

// Sharing depends on where the owner's files are kept. Ann changes her storage after "trip"
// exists, so the refusals below concern an ordinary album with an item in it.
TEST_F(Sharing, DeviceHeldStorageRefusesSharingWithAMessage) {
  const Answer saved = call("PUT", "/account/storage",
                            json{{"storageKind", "sftp"},
                                 {"displayHost", "nas.local"},
                                 {"deviceVerified", true},
                                 {"locationId", "loc-1"},
                                 {"newPlace", true}},
                            ann_.token);
  ASSERT_EQ(saved.status, 200) << saved.text;
  // The same kind of request succeeds in the tests above, so the storage is what makes the
  // difference. 409 sets this apart from the 422 of a bad body and the 403 of a missing right.
  const Answer refused =
      call("POST", "/shares/albums/trip/invitations", json{{"email", ben_.email}, {"role", "viewer"}}, ann_.token);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["code"], "sharing_unavailable");
  // The message must be there, but its wording is left open; the code above is the part that is
  // fixed.
  EXPECT_FALSE(refused.body["message"].get<std::string>().empty());
  // Public links are refused like invitations, so neither way of sharing gets round the storage
  // rule.
  const Answer link =
      call("POST", "/shares/links", json{{"clientAlbumId", "trip"}, {"allowDownloads", false}}, ann_.token);
  EXPECT_EQ(link.status, 409);
}

}  // namespace
}  // namespace lumarex::test_service
