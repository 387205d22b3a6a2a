/*
 * Breaks URLs into scheme, host and port with curl's URL parser, and uses that triple to decide
 * which addresses belong to the service and which one gets its own CA file. Every check parses its
 * text afresh through the same helpers, so two spellings of one origin compare equal. An endpoint
 * starts from the build's address; an override from the environment replaces it only after passing
 * each test in turn, and the first failed test falls back to the build's address with a warning.
 */
#include "services/http/service_endpoint.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "core/log.hpp"

#ifndef LUMAREX_SERVICE_BASE_URL
#error "LUMAREX_SERVICE_BASE_URL is set by the build"
#endif

namespace lumarex {

namespace {

struct UrlFree {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct PartFree {
  void operator()(char* part) const noexcept { curl_free(part); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;
using Part = std::unique_ptr<char, PartFree>;

// An absent part makes curl report an error, which becomes none here. The text is copied out
// before `owned` frees curl's buffer.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  Part owned(value);
  return std::string(owned.get());
}

// Null when curl cannot allocate a handle or rejects the text. Schemes curl does not support still
// parse, so callers must check the scheme themselves.
UrlHandle parse(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return nullptr;
  // No guessing of a scheme: a URL without one is not a URL here.
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

// Changes ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97).
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

}  // namespace

std::optional<UrlOrigin> originOf(std::string_view text) {
  const UrlHandle url = parse(text);
  if (!url) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  UrlOrigin origin{lower(*scheme), lower(*host), 0};
  if (port) std::from_chars(port->data(), port->data() + port->size(), origin.port);
  return origin;
}

bool carriesCredentials(std::string_view text) {
  const UrlHandle url = parse(text);
  return url && (part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD));
}

ServiceEndpoint::ServiceEndpoint(std::string baseUrl, std::optional<TrustedTestOrigin> testOrigin)
    : baseUrl_(std::move(baseUrl)), origin_(originOf(baseUrl_)), testOrigin_(std::move(testOrigin)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

ServiceEndpoint::Resolved ServiceEndpoint::resolve(std::string buildBaseUrl, const char* serviceUrl,
                                                   const char* caFile) {
  // Reads `buildBaseUrl` by reference, so it must not run after that string is moved from.
  auto refuse = [&](const std::string& why) {
    return Resolved{ServiceEndpoint(buildBaseUrl), "LUMAREX_SERVICE_URL ignored: " + why};
  };
  if (serviceUrl == nullptr || *serviceUrl == '\0') return Resolved{ServiceEndpoint(std::move(buildBaseUrl)), {}};
  const UrlHandle url = parse(serviceUrl);
  const auto origin = originOf(serviceUrl);
  if (!url || !origin) return refuse("not a URL");
  if (origin->scheme != "https") return refuse("only https is allowed");
  // Compared as text, so "localhost" is refused.
  if (origin->host != "127.0.0.1" && origin->host != "[::1]") return refuse("only 127.0.0.1 or [::1] is allowed");
  const std::string path = part(url.get(), CURLUPART_PATH).value_or("/");
  if ((path != "/" && path != "/api" && path != "/api/") || part(url.get(), CURLUPART_QUERY) ||
      part(url.get(), CURLUPART_FRAGMENT) || part(url.get(), CURLUPART_USER)) {
    return refuse("only an origin, optionally with \"/api\", is allowed");
  }
  // The overload taking an error code reports failure as false instead of throwing.
  std::error_code error;
  if (caFile == nullptr || *caFile == '\0' || !std::filesystem::is_regular_file(caFile, error)) {
    return refuse("LUMAREX_SERVICE_CA_FILE is not a regular file");
  }
  std::string base = origin->scheme + "://" + origin->host + ":" + std::to_string(origin->port);
  return Resolved{ServiceEndpoint(std::move(base), TrustedTestOrigin{*origin, caFile}), {}};
}

ServiceEndpoint ServiceEndpoint::fromBuild() {
#ifdef LUMAREX_TEST_HOOKS
  Resolved resolved =
      resolve(LUMAREX_SERVICE_BASE_URL, std::getenv("LUMAREX_SERVICE_URL"), std::getenv("LUMAREX_SERVICE_CA_FILE"));
  if (resolved.warning) log::warning(*resolved.warning);
  return std::move(resolved.endpoint);
#else
  return ServiceEndpoint(LUMAREX_SERVICE_BASE_URL);
#endif
}

std::optional<std::filesystem::path> ServiceEndpoint::caFileFor(std::string_view url) const {
  if (!testOrigin_) return std::nullopt;
  const auto origin = originOf(url);
  if (origin && *origin == testOrigin_->origin) return testOrigin_->caFile;
  return std::nullopt;
}

bool ServiceEndpoint::isServiceOrigin(std::string_view url) const {
  const auto origin = originOf(url);
  // An address that does not parse on either side matches nothing.
  return origin && origin_ && *origin == *origin_;
}

}  // namespace lumarex
