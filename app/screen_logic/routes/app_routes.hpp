#pragma once

// The navigator's route names, the two deep links and the start-route choice.
// Nothing here needs a display.

#include <optional>
#include <string>
#include <string_view>

namespace lumarex {

namespace RouteNames {
inline constexpr const char* login = "/";
inline constexpr const char* loginCode = "/login/code";
inline constexpr const char* loginTwoFactor = "/login/two-factor";
inline constexpr const char* home = "/home";
inline constexpr const char* account = "/account";
inline constexpr const char* settings = "/settings";
inline constexpr const char* registerAccount = "/register";
inline constexpr const char* recovery = "/recovery";
inline constexpr const char* help = "/help";
inline constexpr const char* verifyEmail = "/verify-email";
inline constexpr const char* setup = "/setup";
inline constexpr const char* resetPassword = "/reset-password";
inline constexpr const char* sharedAlbumPrefix = "/s/";
}  // namespace RouteNames

struct PasswordResetLink {
  std::string token;
  std::string email;
  bool operator==(const PasswordResetLink&) const = default;
};

namespace AppRoutes {

// The token of a public shared-album link "/s/TOKEN[?query]": 16 to 64 ASCII
// letters and digits; none for anything else.
std::optional<std::string> sharedAlbumToken(const std::optional<std::string>& routeName);

// A password-reset link "/reset-password?token=...&email=...": a token of 32
// to 128 ASCII letters and digits and an e-mail of 1 to 255 UTF-16 code units
// holding "@"; none for anything else, a name that does not parse included.
std::optional<PasswordResetLink> passwordResetLink(std::string_view routeName);

}  // namespace AppRoutes

// What the start-route choice looks at.
struct StartupFacts {
  bool needsLibrarySetup = false;  // first-run library setup is due
  bool signedIn = false;           // a token and a user are held
  bool emailVerified = false;      // the signed-in user's e-mail
  bool usesAppWithoutAccount = false;
};

// The start route when no link asks for another.
std::string startupRouteFor(const StartupFacts& facts);

// The start route at a build of the application: a shared-album link is its
// own start route, a reset link starts at "/reset-password", else
// startupRouteFor.
std::string chooseStartRoute(const std::optional<std::string>& initialRouteName, const StartupFacts& facts);

// The one route the navigator starts with.
struct InitialRoute {
  enum class Kind { externalViewer, sharedAlbum, resetPassword, named };
  Kind kind = Kind::named;
  std::string name;              // the route's name (the file's path for the viewer)
  std::string sharedAlbumToken;  // sharedAlbum
  PasswordResetLink resetLink;   // resetPassword
  bool operator==(const InitialRoute&) const = default;
};

// A file handed to the app at start wins over any link; then a shared-album
// link, then a reset link, then the start route.
InitialRoute initialRouteFor(const std::optional<std::string>& initialExternalFile,
                             const std::optional<std::string>& initialRouteName, const std::string& startRoute);

}  // namespace lumarex
