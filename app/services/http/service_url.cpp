#include "services/http/service_url.hpp"

#include "services/http/service_endpoint.hpp"

namespace lumarex {

std::string requireServiceUrl(std::string_view url) {
  const auto origin = originOf(url);
  if (!origin || origin->scheme != "https" || origin->host.empty()) {
    throw InvalidServiceUrl("not an https address of the service");
  }
  return std::string(url);
}

}  // namespace lumarex
