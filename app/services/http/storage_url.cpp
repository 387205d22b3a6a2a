#include "services/http/storage_url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace lumarex {

namespace {

struct UrlFree {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

bool hasPart(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  const bool present = curl_url_get(url, which, &value, 0) == CURLUE_OK && value != nullptr;
  curl_free(value);
  return present;
}

[[noreturn]] void refuse(const char* why) {
  throw InvalidStorageUrl(std::string("not a storage server address: ") + why);
}

}  // namespace

UrlOrigin requireStorageUrl(std::string_view url) {
  // A NUL would cut the address where a C string API reads it; white space
  // and other control characters are no part of an address.
  const bool unprintable = std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
  if (unprintable) refuse("white space or a control character");
  // "https:///x" has an empty authority; the URL parser would take "x" for it.
  const auto authority = url.find("://");
  if (authority == std::string_view::npos || url.substr(authority + 3, 1) == "/") refuse("no host");
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    refuse("not a URL");
  }
  if (hasPart(parsed.get(), CURLUPART_USER) || hasPart(parsed.get(), CURLUPART_PASSWORD)) refuse("a user in it");
  if (hasPart(parsed.get(), CURLUPART_QUERY) || hasPart(parsed.get(), CURLUPART_FRAGMENT)) {
    refuse("a query or a fragment");
  }
  // A "?" or "#" with nothing after it leaves no part, but is still one.
  if (url.find_first_of("?#") != std::string_view::npos) refuse("a query or a fragment");
  const auto origin = originOf(url);
  if (!origin || origin->host.empty()) refuse("no host");
  if (origin->scheme != "http" && origin->scheme != "https") refuse("neither http nor https");
  return *origin;
}

std::optional<TrustedTestOrigin> storageTestOrigin(std::string_view url, const char* caFile) {
  if (caFile == nullptr || *caFile == '\0') return std::nullopt;
  std::optional<UrlOrigin> origin;
  try {
    origin = requireStorageUrl(url);
  } catch (const InvalidStorageUrl&) {
    return std::nullopt;
  }
  if (origin->scheme != "https" || (origin->host != "127.0.0.1" && origin->host != "[::1]")) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(caFile, error)) return std::nullopt;
  return TrustedTestOrigin{*origin, caFile};
}

}  // namespace lumarex
