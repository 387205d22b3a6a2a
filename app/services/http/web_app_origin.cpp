/*
 * Keeps the web app's origin and its parsed host, each built on first call and then shared; an
 * origin that does not parse gives an empty host.
 */
#include "services/http/web_app_origin.hpp"

#include "services/http/service_endpoint.hpp"

#ifndef LUMAREX_WEB_APP_ORIGIN
#error "LUMAREX_WEB_APP_ORIGIN is set by the build"
#endif

namespace lumarex {

const std::string& webAppOrigin() {
  static const std::string origin(LUMAREX_WEB_APP_ORIGIN);
  return origin;
}

const std::string& webAppHost() {
  static const std::string host = [] {
    const auto origin = originOf(webAppOrigin());
    return origin ? origin->host : std::string();
  }();
  return host;
}

}  // namespace lumarex
