#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumarex {

// A URL that the service handed over (signed upload and download URLs, the
// profile photo) is not one the client may open.
class InvalidServiceUrl : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The one check for URLs that the service hands over, before anything is
// sent to them: https with a host, nothing else. Such requests go out
// without the bearer token and follow no redirect to another scheme; the
// HTTP client enforces both. Answers the URL as given; throws
// InvalidServiceUrl (without the URL, which may carry a signature).
std::string requireServiceUrl(std::string_view url);

}  // namespace lumarex
