/*
 * Checks which route a screen name or an incoming link leads to, both at start and when pushed
 * later. Each test fills an AppScreens with the builders it needs. initialRouteFor turns the start
 * inputs into a choice that initialRouteConfig makes into a route, while appRouteTable resolves
 * later names. A missing builder means no route.
 */
#include "ui/routes/app_route_table.hpp"

#include <gtest/gtest.h>

namespace lumarex::ui {
namespace {

// Sixteen characters, which is accepted as a token where the "short" used below is not.
const std::string kToken = "abcdefghij123456";

// Yields a null widget, which is enough because the tests look only at the route's name and kind.
RouteBuilder nothing() {
  return [](Route&) { return std::unique_ptr<Gtk::Widget>(); };
}

TEST(AppRouteTableTest, AScreenNotBuiltYetHasNoRoute) {
  AppScreens screens;
  for (const char* name : {"/", "/home", "/setup", "/verify-email"}) {
    EXPECT_FALSE(initialRouteConfig(screens, initialRouteFor(std::nullopt, std::nullopt, name))) << name;
  }
  EXPECT_FALSE(initialRouteConfig(screens, initialRouteFor("/a.jpg", std::nullopt, "/")));
  EXPECT_FALSE(appRouteTable(screens).resolve("/s/" + kToken, {}));
}

TEST(AppRouteTableTest, TheOneFirstRouteCarriesTheLinkData) {
  AppScreens screens;
  screens.named["/home"] = nothing();
  std::string seenToken;
  PasswordResetLink seenLink;
  screens.sharedAlbum = [&](const std::string& token) {
    seenToken = token;
    return nothing();
  };
  screens.resetPassword = [&](const PasswordResetLink& link) {
    seenLink = link;
    return nothing();
  };

  // The link's token is not accepted, so the start falls back to the plain /home route.
  auto home = initialRouteConfig(screens, initialRouteFor(std::nullopt, "/s/short", "/home"));
  ASSERT_TRUE(home);
  EXPECT_EQ(home->name, std::optional<std::string>("/home"));
  EXPECT_EQ(home->kind, RouteKind::page);

  // The route keeps the full name with its query, while the builder gets the token without it.
  std::string shared = "/s/" + kToken + "?ref=mail";
  auto album = initialRouteConfig(screens, initialRouteFor(std::nullopt, shared, shared));
  ASSERT_TRUE(album);
  EXPECT_EQ(album->name, std::optional<std::string>(shared));
  EXPECT_EQ(seenToken, kToken);

  std::string token(32, 'x');
  // The other way round from the album: the name loses the query, and the address arrives decoded,
  // %40 as @.
  auto reset = initialRouteFor(std::nullopt, "/reset-password?token=" + token + "&email=a%40b", "/reset-password");
  auto resetRoute = initialRouteConfig(screens, reset);
  ASSERT_TRUE(resetRoute);
  EXPECT_EQ(resetRoute->name, std::optional<std::string>("/reset-password"));
  EXPECT_EQ(seenLink, (PasswordResetLink{token, "a@b"}));

  // Pushed later: a shared-album name gets a route, anything else outside the table none.
  RouteTable table = appRouteTable(screens);
  // Cleared because it still holds the same token; otherwise the check below would pass without
  // the builder being called.
  seenToken.clear();
  auto pushed = table.resolve("/s/" + kToken, {});
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->name, std::optional<std::string>("/s/" + kToken));
  EXPECT_EQ(seenToken, kToken);
  EXPECT_TRUE(table.resolve("/home", {}));
  // A trailing slash is enough to make it no shared-album name.
  EXPECT_FALSE(table.resolve("/s/" + kToken + "/", {}));
  EXPECT_FALSE(table.resolve("/settings", {}));
}

}  // namespace
}  // namespace lumarex::ui
