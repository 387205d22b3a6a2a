#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumarex {

// The parts of an https URL that decide where it goes.
struct UrlOrigin {
  std::string scheme;
  std::string host;  // lower case; an IPv6 address in brackets
  int port = 0;      // the scheme's default when the URL names none

  bool operator==(const UrlOrigin&) const = default;
};

// The origin of an absolute URL; none when it has no scheme or no host.
std::optional<UrlOrigin> originOf(std::string_view url);

// True when `url` names a user or a password ("https://user:pw@host/"),
// which the HTTP layer would send as credentials.
bool carriesCredentials(std::string_view url);

// A loopback origin whose certificate is checked against a CA file of its
// own instead of the system store; only tests make one.
struct TrustedTestOrigin {
  UrlOrigin origin;
  std::filesystem::path caFile;
};

// Where the service is and whom to trust, in one place. Every request goes
// over https with peer and host verification and no redirects; the system
// store decides trust, except for the one test origin when there is one.
class ServiceEndpoint {
 public:
  // `baseUrl`: "https://" and a host (and port), without a path.
  explicit ServiceEndpoint(std::string baseUrl, std::optional<TrustedTestOrigin> testOrigin = std::nullopt);

  // The build's address (LUMAREX_SERVICE_BASE_URL). Builds with test hooks
  // also honour LUMAREX_SERVICE_URL and LUMAREX_SERVICE_CA_FILE (see
  // `resolve`); a refused override logs one warning.
  static ServiceEndpoint fromBuild();

  struct Resolved;
  // The endpoint for a build value and the two test variables (null when
  // unset). The override is taken only when the URL is https on 127.0.0.1
  // or [::1] with no path but "/api", and the CA file is a regular file;
  // otherwise the build value, with the reason as `warning`.
  static Resolved resolve(std::string buildBaseUrl, const char* serviceUrl, const char* caFile);

  const std::string& baseUrl() const { return baseUrl_; }
  // The CA file to trust for a request to `url`: the test CA for the test
  // origin, none (the system store) for any other.
  std::optional<std::filesystem::path> caFileFor(std::string_view url) const;
  // True when `url` goes to the service's own origin.
  bool isServiceOrigin(std::string_view url) const;

 private:
  std::string baseUrl_;
  std::optional<UrlOrigin> origin_;
  std::optional<TrustedTestOrigin> testOrigin_;
};

struct ServiceEndpoint::Resolved {
  ServiceEndpoint endpoint;
  std::optional<std::string> warning;
};

}  // namespace lumarex
