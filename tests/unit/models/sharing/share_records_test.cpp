// The share records read from the service's answers: defaults, strict kinds,
// the link's dates and its public address.
#include "models/sharing/share_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "models/record_type_error.hpp"
#include "models/sharing/album_share_link.hpp"
#include "models/sharing/shared_album_contents.hpp"
#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using Json = nlohmann::ordered_json;

// Malformed text throws the JSON library's own error, not `RecordTypeError`.
Json parse(const char* text) {
  return Json::parse(text);
}

// `read` calls one record's reader and drops the result, since a row only says whether reading
// throws. `fails` is true when it must.
struct ReadCase {
  const char* name;
  std::function<void(const Json&)> read;
  const char* json;
  bool fails;
};

// Each answer either reads or fails whole with RecordTypeError.
TEST(ShareRecordsTest, StrictReadingTable) {
  // The wrappers give five unrelated record types the same call signature, so that one table can
  // hold them all.
  const auto member = [](const Json& j) { (void)AlbumShareMember::fromJson(j); };
  const auto invitation = [](const Json& j) { (void)AlbumShareInvitation::fromJson(j); };
  const auto access = [](const Json& j) { (void)AlbumShareAccess::fromJson(j); };
  const auto link = [](const Json& j) { (void)AlbumShareLink::fromJson(j); };
  const auto contents = [](const Json& j) { (void)SharedAlbumContents::fromJson(j); };
  // A null counts as a missing key, which is fine except for a required id. Keys called "dropped"
  // are not kept in the record, yet a wrong kind still fails the read; the link's dates are the
  // exception and accept any value. Numbers differ too: `id` and `viewCount` need a JSON integer,
  // so even 2.0 is refused, while `failedPasswordAttempts` takes 2.5. One bad entry in a list
  // fails the whole answer.
  const ReadCase cases[] = {
      {"member without memberId", member, R"({"name":"Ana"})", true},
      {"member with a null memberId", member, R"({"memberId":null})", true},
      {"member with a numeric memberId", member, R"({"memberId":7})", true},
      {"member with a numeric name", member, R"({"memberId":"7","name":3})", true},
      {"member with a numeric role", member, R"({"memberId":"7","role":1})", true},
      {"member's dropped acceptedAt checked", member, R"({"memberId":"7","acceptedAt":12})", true},
      {"member's dropped albumClientAlbumId checked", member, R"({"memberId":"7","albumClientAlbumId":[]})", true},
      {"member with nulls", member, R"({"memberId":"7","name":null,"email":null,"acceptedAt":null})", false},
      {"invitation without invitationId", invitation, R"({"albumTitle":"Trip"})", true},
      {"invitation with a numeric invitationId", invitation, R"({"invitationId":5})", true},
      {"invitation's dropped status checked", invitation, R"({"invitationId":"i","status":true})", true},
      {"invitation's dropped expiresAt checked", invitation, R"({"invitationId":"i","expiresAt":5})", true},
      {"invitation's dropped inviterEmail checked", invitation, R"({"invitationId":"i","inviterEmail":{}})", true},
      {"access with one member not an object", access, R"({"members":[{"memberId":"1"},"2"]})", true},
      {"access with invitations not a list", access, R"({"pendingInvitations":{}})", true},
      {"access with a bad invitation", access, R"({"pendingInvitations":[{"invitationId":1}]})", true},
      {"access's dropped albumTitle checked", access, R"({"albumTitle":4})", true},
      {"access with null lists", access, R"({"members":null,"pendingInvitations":null})", false},
      {"link id as digits in text", link, R"({"id":"12"})", true},
      {"link id fractional", link, R"({"id":1.5})", true},
      {"link id a whole float", link, R"({"id":2.0})", true},
      {"link viewCount fractional", link, R"({"viewCount":3.5})", true},
      {"link active as text", link, R"({"active":"true"})", true},
      {"link token as number", link, R"({"token":5})", true},
      {"link's dropped allowDownloads checked", link, R"({"allowDownloads":"no"})", true},
      {"link's dropped failedPasswordAttempts checked", link, R"({"failedPasswordAttempts":"3"})", true},
      {"link's dropped dates take any value", link, R"({"revokedAt":5,"lastViewedAt":[1]})", false},
      {"link failedPasswordAttempts any number", link, R"({"failedPasswordAttempts":2.5})", false},
      {"link dates that do not parse", link, R"({"expiresAt":17,"createdAt":"soon"})", false},
      {"contents album not an object", contents, R"({"album":"x"})", true},
      {"contents with one item not an object", contents, R"({"media":[{"id":"a"},null]})", true},
      {"contents item with a numeric id", contents, R"({"media":[{"id":1}]})", true},
      {"contents allowDownloads checked", contents, R"({"allowDownloads":1})", true},
  };
  for (const ReadCase& c : cases) {
    // Parsed outside the expectation, so that a mistake in a row's JSON is not mistaken for the
    // refusal under test.
    const Json json = parse(c.json);
    if (c.fails) {
      // Another exception type fails the row as well, so callers can rely on catching this one.
      EXPECT_THROW(c.read(json), RecordTypeError) << c.name;
    } else {
      EXPECT_NO_THROW(c.read(json)) << c.name;
    }
  }
}

TEST(ShareRecordsTest, DefaultsForMissingKeys) {
  const auto member = AlbumShareMember::fromJson(parse(R"({"memberId":"m1"})"));
  // The whole record is compared, so a changed default in any compared field is noticed. Only
  // `memberId` has to be present.
  EXPECT_EQ(member,
            (AlbumShareMember{.memberId = "m1", .name = "Lumarex user", .email = "", .role = AlbumShareRole::viewer}));

  // One key is null and two are absent, and all three must end in their defaults.
  const auto invitation = AlbumShareInvitation::fromJson(parse(R"({"invitationId":"i1","inviterName":null})"));
  EXPECT_EQ(invitation.albumTitle, "Album");
  EXPECT_EQ(invitation.inviterName, "Lumarex");
  EXPECT_EQ(invitation.inviteeEmail, "");

  // An empty object must read as the same record that default construction gives, which ties the
  // reader's defaults to those of the type.
  EXPECT_EQ(AlbumShareAccess::fromJson(Json::object()), AlbumShareAccess{});
  EXPECT_EQ(AlbumShareLink::fromJson(parse(R"({"viewCount":null})")), AlbumShareLink{});

  const auto contents = SharedAlbumContents::fromJson(Json::object());
  EXPECT_EQ(contents.title, "");
  EXPECT_TRUE(contents.media.empty());
}

TEST(ShareRecordsTest, RolesReadExactlyElseViewer) {
  // Matching is exact, including case: "Owner" is not "owner". An unknown or missing role falls
  // back to viewer, the same as the default, and does not fail; a role that is not text does fail,
  // as the table above shows.
  const std::pair<const char*, AlbumShareRole> cases[] = {
      {R"({"memberId":"m","role":"owner"})", AlbumShareRole::owner},
      {R"({"memberId":"m","role":"collaborator"})", AlbumShareRole::collaborator},
      {R"({"memberId":"m","role":"Owner"})", AlbumShareRole::viewer},
      {R"({"memberId":"m","role":"admin"})", AlbumShareRole::viewer},
      {R"({"memberId":"m"})", AlbumShareRole::viewer},
  };
  for (const auto& [json, role] : cases) EXPECT_EQ(AlbumShareMember::fromJson(parse(json)).role, role) << json;
}

TEST(ShareRecordsTest, OnlyVideoExactlyIsAVideo) {
  const auto contents = SharedAlbumContents::fromJson(parse(
      R"({"album":{"title":"Trip"},"allowDownloads":false,"media":[{"id":"a","mediaKind":"video"},)"
      R"({"id":"b","mediaKind":"VIDEO"},{"id":"c"},{"id":"d","fileName":"d.jpg","previewUrl":"p","thumbnailUrl":null}]})"));
  EXPECT_EQ(contents.title, "Trip");
  // Asserted first because the checks below index up to the fourth item.
  ASSERT_EQ(contents.media.size(), 4u);
  EXPECT_TRUE(contents.media[0].isVideo);
  EXPECT_FALSE(contents.media[1].isVideo);
  EXPECT_FALSE(contents.media[2].isVideo);
  // The null `thumbnailUrl` and the missing `mediaKind` must leave those fields as if they had
  // never been set.
  EXPECT_EQ(contents.media[3], (SharedAlbumItem{.id = "d", .fileName = "d.jpg", .previewUrl = "p"}));
}

TEST(ShareRecordsTest, LinkDatesAreInstantsShownInLocalTime) {
  // A zone away from UTC is needed to tell the two readings of a date apart. The sign follows the
  // POSIX form, where a minus means east. `expiresAt` ends in Z, so 12:00 UTC shows as 14 local;
  // `createdAt` has no zone and is taken as local time, so 08:30 stays at hour 8. In UTC a mix-up
  // of the two would go unnoticed.
  testing::ScopedTimeZone zone("UTC-2");  // two hours east
  const auto link = AlbumShareLink::fromJson(parse(
      R"({"id":4,"token":"abc","active":true,"expiresAt":"2026-03-01T12:00:00Z","createdAt":"2026-02-01T08:30:00",)"
      R"("viewCount":9,"requiresPassword":true,"passwordLocked":true,"clientAlbumId":"alb"})"));
  EXPECT_EQ(link.id, 4);
  EXPECT_TRUE(link.active);
  EXPECT_EQ(link.viewCount, 9);
  EXPECT_EQ(link.clientAlbumId, "alb");
  // Both dates are optional, so each is asserted before it is dereferenced.
  ASSERT_TRUE(link.expiresAt);
  EXPECT_EQ(localtime::toLocal(*link.expiresAt).hour, 14);
  ASSERT_TRUE(link.createdAt);
  EXPECT_EQ(localtime::toLocal(*link.createdAt).hour, 8);
  // A date that cannot be read gives an empty value and no exception, which is why the table above
  // lets bad dates through.
  EXPECT_EQ(AlbumShareLink::date(Json(17)), std::nullopt);
  EXPECT_EQ(AlbumShareLink::date(Json("not a date")), std::nullopt);
  EXPECT_EQ(AlbumShareLink::date(Json(nullptr)), std::nullopt);
}

TEST(ShareRecordsTest, PublicAddressKeepsTheTokenOneSegment) {
  // An origin with a trailing slash must not produce two slashes. Characters that would end or
  // split the path segment are percent-encoded: `a/b?c` becomes `a%2Fb%3Fc`. In `../x#y` the dots
  // are encoded too, so the token cannot climb out of `/s/`. Text beyond ASCII is encoded byte by
  // byte, which turns one é into `%C3%A9`.
  const struct {
    const char* origin;
    const char* token;
    const char* url;
  } cases[] = {
      {"https://web.example", "Abc123", "https://web.example/s/Abc123"},
      {"https://web.example/", "Abc123", "https://web.example/s/Abc123"},
      {"https://web.example/", "", "https://web.example/s/"},
      {"https://web.example", "a/b?c", "https://web.example/s/a%2Fb%3Fc"},
      {"https://web.example", "../x#y", "https://web.example/s/%2E%2E%2Fx%23y"},
      {"https://web.example", "é", "https://web.example/s/%C3%A9"},
  };
  for (const auto& c : cases) {
    AlbumShareLink link;
    link.token = c.token;
    EXPECT_EQ(link.urlFor(c.origin), c.url) << c.token;
  }
}

TEST(ShareRecordsTest, LinkTokenRule) {
  // The accepted length runs from 16 to 64: this token has 16 characters and the next 64, while
  // the refused ones have 15 and 65.
  EXPECT_TRUE(isShareLinkToken("abcdefghijKLMNOP"));
  EXPECT_TRUE(isShareLinkToken(std::string(64, 'z')));
  EXPECT_FALSE(isShareLinkToken("abcdefghijKLMNO"));
  EXPECT_FALSE(isShareLinkToken(std::string(65, 'z')));
  // These two have a valid length of 16, so only their last character can be the reason for the
  // refusal.
  EXPECT_FALSE(isShareLinkToken("abcdefghijKLMNO/"));
  EXPECT_FALSE(isShareLinkToken("abcdefghijKLMNO-"));
}

}  // namespace
}  // namespace lumarex
