#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/http/service_endpoint.hpp"

namespace lumarex {

// An address of the user's own storage server that the client may not open.
class InvalidStorageUrl : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The one check for addresses of a storage server the user runs (WebDAV),
// before anything is sent to them: http or https (the server is the user's
// own, often on the home network), a host, no user or password in the
// address, no query or fragment, no white space or control character.
// Answers the address's origin; throws InvalidStorageUrl (without the
// address). Service addresses never go through this check: they keep
// requireServiceUrl.
UrlOrigin requireStorageUrl(std::string_view url);

// The variable a build with test hooks reads for the CA of a loopback
// storage server.
inline constexpr const char* kStorageTestCaVariable = "LUMAREX_TEST_STORAGE_CA_FILE";

// The storage server to trust by `caFile` instead of the system store: its
// origin when `url` is https on 127.0.0.1 or [::1] and `caFile` (null when
// unset) names a regular file; otherwise none.
std::optional<TrustedTestOrigin> storageTestOrigin(std::string_view url, const char* caFile);

}  // namespace lumarex
