/*
 * Decides which single route the navigator opens first, from an external file, a deep link or the
 * startup facts. sharedAlbumToken and passwordResetLink parse the route name and answer none for
 * anything malformed, so a bad link falls through to the ordinary start. chooseStartRoute yields
 * only a name; initialRouteFor runs the same two parsers again to carry the token or reset data
 * along, and uses the given start route last.
 */
#include "screen_logic/routes/app_routes.hpp"

#include <glib.h>

#include "core/utf16.hpp"
#include "engine/glib_handles.hpp"

namespace lumarex {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isToken(std::string_view text, std::size_t minLength, std::size_t maxLength) {
  if (text.size() < minLength || text.size() > maxLength) return false;
  for (char c : text) {
    if (!isAsciiAlnum(c)) return false;
  }
  return true;
}

}  // namespace

namespace AppRoutes {

std::optional<std::string> sharedAlbumToken(const std::optional<std::string>& routeName) {
  if (!routeName) return std::nullopt;
  std::string_view name = *routeName;
  std::string_view prefix = RouteNames::sharedAlbumPrefix;
  // substr clamps on a name shorter than the prefix, so short input fails the comparison instead
  // of throwing, and the cut on the next line stays in range.
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  // Without a "?" find answers npos and the whole rest is taken, so "/s/TOKEN" and "/s/TOKEN?x=1"
  // give the same token. A further "/" stays in it and makes isToken refuse the link.
  std::string_view token = rest.substr(0, rest.find('?'));
  if (!isToken(token, 16, 64)) return std::nullopt;
  return std::string(token);
}

std::optional<PasswordResetLink> passwordResetLink(std::string_view routeName) {
  std::string name(routeName);
  char* rawPath = nullptr;
  char* rawQuery = nullptr;
  // Everything stays encoded: the path is compared as written and the query
  // is split before its values are decoded.
  if (!g_uri_split(name.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, nullptr, nullptr, &rawPath, &rawQuery, nullptr,
                   nullptr)) {
    return std::nullopt;
  }
  // g_uri_split hands over allocated strings, so they go into handles before the first return that
  // follows.
  glib::Chars path(rawPath);
  glib::Chars query(rawQuery);
  if (!path || std::string_view(path.get()) != RouteNames::resetPassword) return std::nullopt;

  std::string token;
  std::string email;
  if (query) {
    // The form flag turns "+" into a space, so a plus sign in the address must arrive as "%2B".
    // The values belong to the table and are copied before it goes out of scope.
    glib::HashTable params(g_uri_parse_params(query.get(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr));
    if (!params) return std::nullopt;
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(params.get(), "token"))) token = v;
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(params.get(), "email"))) email = v;
  }
  // A link without a query, or without this parameter, leaves the token empty and is refused here
  // by its length.
  if (!isToken(token, 32, 128)) return std::nullopt;
  std::size_t emailLength = utf16::length(email);
  if (emailLength < 1 || emailLength > 255 || email.find('@') == std::string::npos) return std::nullopt;
  return PasswordResetLink{std::move(token), std::move(email)};
}

}  // namespace AppRoutes

std::string startupRouteFor(const StartupFacts& facts) {
  // Library setup precedes everything, even for a signed-in user. The account is looked at before
  // usesAppWithoutAccount, so an unverified user is still sent to verification when that flag is
  // set.
  if (facts.needsLibrarySetup) return RouteNames::setup;
  if (facts.signedIn) return facts.emailVerified ? RouteNames::home : RouteNames::verifyEmail;
  if (facts.usesAppWithoutAccount) return RouteNames::home;
  return RouteNames::login;
}

std::string chooseStartRoute(const std::optional<std::string>& initialRouteName, const StartupFacts& facts) {
  if (AppRoutes::sharedAlbumToken(initialRouteName)) return *initialRouteName;
  // Only the bare path becomes the start route; the token and e-mail travel in
  // InitialRoute::resetLink instead.
  if (initialRouteName && AppRoutes::passwordResetLink(*initialRouteName)) return RouteNames::resetPassword;
  return startupRouteFor(facts);
}

InitialRoute initialRouteFor(const std::optional<std::string>& initialExternalFile,
                             const std::optional<std::string>& initialRouteName, const std::string& startRoute) {
  InitialRoute route;
  if (initialExternalFile) {
    route.kind = InitialRoute::Kind::externalViewer;
    route.name = *initialExternalFile;
    return route;
  }
  if (auto token = AppRoutes::sharedAlbumToken(initialRouteName)) {
    route.kind = InitialRoute::Kind::sharedAlbum;
    route.name = *initialRouteName;
    route.sharedAlbumToken = *token;
    return route;
  }
  if (initialRouteName) {
    if (auto link = AppRoutes::passwordResetLink(*initialRouteName)) {
      route.kind = InitialRoute::Kind::resetPassword;
      route.name = RouteNames::resetPassword;
      route.resetLink = *link;
      return route;
    }
  }
  route.kind = InitialRoute::Kind::named;
  route.name = startRoute;
  return route;
}

}  // namespace lumarex
