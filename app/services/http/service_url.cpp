#include "services/http/service_url.hpp"

#include "services/http/service_endpoint.hpp"

namespace lumarex {

std::string requireServiceUrl(std::string_view url) {
  // "https:///x" has an empty authority; the URL parser would take "x" for it.
  const auto authority = url.find("://");
  if (authority != std::string_view::npos && url.substr(authority + 3, 1) == "/") {
    throw InvalidServiceUrl("not an https address of the service");
  }
  const auto origin = originOf(url);
  if (!origin || origin->scheme != "https" || origin->host.empty()) {
    throw InvalidServiceUrl("not an https address of the service");
  }
  return std::string(url);
}

}  // namespace lumarex
