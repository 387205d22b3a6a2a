/*
 * Checks how a launch name, a link or a file path becomes the app's first route. The parsers for
 * shared album and password reset links come first, as the later steps depend on whether a link is
 * well formed. startupRouteFor then decides from the startup facts alone, chooseStartRoute lets a
 * valid link go before those facts, and initialRouteFor joins file, link and chosen route into a
 * single InitialRoute. The tests call each step separately and write the earlier step's result by
 * hand.
 */
#include "screen_logic/routes/app_routes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumarex {
namespace {

// Exactly sixteen characters, the shortest album token that is accepted; the edge cases below rely
// on that length.
const std::string k16 = "abcdefghij123456";
// Exactly 32 characters, the shortest reset token that is accepted, so dropping one character
// makes it too short.
const std::string k32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

TEST(SharedAlbumLinkTest, AcceptsOnlyTokensOfSixteenToSixtyFourLettersAndDigits) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> token;
  };
  // Lengths 16 and 64 pass while 15 and 65 fail. A query after the token is ignored, but a
  // trailing slash or a fragment rejects the link. The rows ending in "-" and "_" are 16 long, so
  // it is the character that fails them, not the length.
  const Case cases[] = {
      {"/s/" + k16, k16},
      {"/s/" + std::string(15, 'a'), std::nullopt},
      {"/s/" + std::string(64, 'Z'), std::string(64, 'Z')},
      {"/s/" + std::string(65, 'Z'), std::nullopt},
      {"/s/" + k16 + "?from=mail&x=1", k16},
      {"/s/" + k16 + "/", std::nullopt},
      {"/s/" + k16 + "/?x", std::nullopt},
      {"/s/" + k16 + "#top", std::nullopt},
      {"/s/abcdefghij12345-", std::nullopt},
      {"/s/abcdefghij12345_", std::nullopt},
      {"/s/abcdefghij12345\xc3\xa9", std::nullopt},
      {"/s/", std::nullopt},
      {"/s/?" + k16, std::nullopt},
      {"/S/" + k16, std::nullopt},
      {"s/" + k16, std::nullopt},
      {"/home", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppRoutes::sharedAlbumToken(c.name), c.token) << c.name.value_or("(none)");
  }
}

TEST(PasswordResetLinkTest, AcceptsOnlyWellFormedLinks) {
  // 250 letters and the five characters of "@x.de" make 255, the longest e-mail accepted; the row
  // with 251 letters goes one over.
  const std::string email255 = std::string(250, 'a') + "@x.de";
  ASSERT_EQ(email255.size(), 255u);
  struct Case {
    std::string name;
    std::optional<PasswordResetLink> link;
  };
  // The parameters may come in either order. A plain "+" in the e-mail reads as a space, and only
  // %2B gives a real plus. Tokens of 32 and 128 pass, 31 and 129 fail, and the token ending in "-"
  // is still 32 long, so its hyphen is what rejects it. A broken escape or an unclosed bracket
  // rejects the whole link.
  const Case cases[] = {
      {"/reset-password?token=" + k32 + "&email=ann%40example.org", PasswordResetLink{k32, "ann@example.org"}},
      {"/reset-password?email=ann@example.org&token=" + k32, PasswordResetLink{k32, "ann@example.org"}},
      {"/reset-password?token=" + k32 + "&email=ann+lee@example.org", PasswordResetLink{k32, "ann lee@example.org"}},
      {"/reset-password?token=" + k32 + "&email=ann%2Blee@example.org", PasswordResetLink{k32, "ann+lee@example.org"}},
      {"/reset-password?token=" + std::string(128, '7') + "&email=a@b",
       PasswordResetLink{std::string(128, '7'), "a@b"}},
      {"/reset-password?token=" + k32 + "&email=" + email255, PasswordResetLink{k32, email255}},
      // An e-mail counted in UTF-16 units: 254 letters, "@" and one two-unit character make 257.
      {"/reset-password?token=" + k32 + "&email=" + std::string(254, 'a') + "@%F0%9F%98%80", std::nullopt},
      {"/reset-password?token=" + k32 + "&email=" + std::string(251, 'a') + "@x.de", std::nullopt},
      {"/reset-password?token=" + k32.substr(1) + "&email=a@b", std::nullopt},
      {"/reset-password?token=" + std::string(129, '7') + "&email=a@b", std::nullopt},
      {"/reset-password?token=" + k32.substr(1) + "-&email=a@b", std::nullopt},
      {"/reset-password?token=" + k32 + "&email=ann.example.org", std::nullopt},
      {"/reset-password?token=" + k32 + "&email=", std::nullopt},
      {"/reset-password?token=" + k32, std::nullopt},
      {"/reset-password?email=a@b", std::nullopt},
      {"/reset-password", std::nullopt},
      {"/reset-password/?token=" + k32 + "&email=a@b", std::nullopt},
      {"/reset-passwords?token=" + k32 + "&email=a@b", std::nullopt},
      {"/Reset-password?token=" + k32 + "&email=a@b", std::nullopt},
      // An escaped unreserved character is that character.
      {"/reset%2Dpassword?token=" + k32 + "&email=a@b", PasswordResetLink{k32, "a@b"}},
      {"/reset-password?token=" + k32 + "&email=a%ZZ@b", std::nullopt},
      {"http://[bad/reset-password?token=" + k32 + "&email=a@b", std::nullopt},
  };
  for (const Case& c : cases) {
    auto link = AppRoutes::passwordResetLink(c.name);
    EXPECT_EQ(link.has_value(), c.link.has_value()) << c.name;
    // EXPECT_EQ does not stop the test, so both sides are checked again before they are
    // dereferenced.
    if (link && c.link) EXPECT_EQ(*link, *c.link) << c.name;
  }
}

TEST(StartRouteTest, FirstMatchWins) {
  struct Case {
    StartupFacts facts;
    const char* route;
  };
  // The rows follow precedence: due setup beats a signed-in account, and an unverified e-mail
  // comes before home. Facts not named in a row keep their defaults, and with no fact set the
  // route is "/".
  const Case cases[] = {
      {{.needsLibrarySetup = true, .signedIn = true, .emailVerified = true}, "/setup"},
      {{.needsLibrarySetup = true}, "/setup"},
      {{.signedIn = true, .emailVerified = false}, "/verify-email"},
      {{.signedIn = true, .emailVerified = true, .usesAppWithoutAccount = true}, "/home"},
      {{.usesAppWithoutAccount = true}, "/home"},
      {{}, "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(startupRouteFor(c.facts), c.route);
}

TEST(StartRouteTest, LinksChooseTheStartRoute) {
  StartupFacts setupDue{.needsLibrarySetup = true};
  std::string shared = "/s/" + k16 + "?q=1";
  std::string reset = "/reset-password?token=" + k32 + "&email=a@b";
  // An album link wins over due setup and is kept whole, query included, whereas a reset link is
  // cut down to its path, without token or e-mail.
  EXPECT_EQ(chooseStartRoute(shared, setupDue), shared);
  EXPECT_EQ(chooseStartRoute(reset, setupDue), "/reset-password");
  // A five-letter token makes the link invalid, so the startup facts decide as if there were no
  // link.
  EXPECT_EQ(chooseStartRoute("/reset-password?token=short&email=a@b", setupDue), "/setup");
  EXPECT_EQ(chooseStartRoute(std::nullopt, {}), "/");
  EXPECT_EQ(chooseStartRoute("/", {.usesAppWithoutAccount = true}), "/home");
}

TEST(InitialRouteTest, ExactlyOneRouteAndAFileWinsOverLinks) {
  std::string shared = "/s/" + k16;
  std::string reset = "/reset-password?token=" + k32 + "&email=a@b";

  // The album link is valid and a route was chosen too, yet the file path takes both their places.
  InitialRoute viewer = initialRouteFor("/photos/a.jpg", shared, "/setup");
  EXPECT_EQ(viewer.kind, InitialRoute::Kind::externalViewer);
  EXPECT_EQ(viewer.name, "/photos/a.jpg");

  InitialRoute album = initialRouteFor(std::nullopt, shared, shared);
  EXPECT_EQ(album.kind, InitialRoute::Kind::sharedAlbum);
  EXPECT_EQ(album.name, shared);
  EXPECT_EQ(album.sharedAlbumToken, k16);

  InitialRoute resetRoute = initialRouteFor(std::nullopt, reset, "/reset-password");
  EXPECT_EQ(resetRoute.kind, InitialRoute::Kind::resetPassword);
  EXPECT_EQ(resetRoute.name, "/reset-password");
  // The route's name no longer carries token and e-mail, so they travel here. The extra
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(resetRoute.resetLink, (PasswordResetLink{k32, "a@b"}));

  // "short" is too short for a token, so the chosen route is used under its own name.
  InitialRoute named = initialRouteFor(std::nullopt, "/s/short", "/home");
  EXPECT_EQ(named.kind, InitialRoute::Kind::named);
  EXPECT_EQ(named.name, "/home");
}

}  // namespace
}  // namespace lumarex
