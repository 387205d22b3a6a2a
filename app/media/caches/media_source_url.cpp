/*
 * Takes the URL by value, so the coroutine owns the text it returns.
 */
#include "media/caches/media_source_url.hpp"

namespace lumarex {

Task<std::optional<std::string>> resolvePlatformMediaSourceUrl(std::string url) {
  if (url.empty()) co_return std::nullopt;
  co_return url;
}

}  // namespace lumarex
