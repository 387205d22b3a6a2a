/*
 * Stores routes as lists of path segments and matches requests against them in the order they were
 * added. `owns` first strips the prefix, then `find` compares what is left segment by segment and
 * collects the variables. Streamed routes sit in the same list and are also turned into regular
 * expressions for the HTTP library.
 */
#include "service/router.hpp"

#include <httplib.h>

#include <stdexcept>

namespace lumarex::test_service {

namespace {

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    // Empty pieces are dropped, so "/shares//links/" gives "shares" and "links", and "/" gives no
    // segments.
    if (end > start) segments.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return segments;
}

std::string regexEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string RouteRequest::text(const std::string& key) const {
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void Router::add(const std::string& method, const std::string& pattern, Access access, RouteHandler handler) {
  if (pattern.empty() || pattern.front() != '/') throw std::invalid_argument("a route pattern starts with /");
  routes_.push_back(Route{method, split(pattern), access, std::move(handler), {}});
}

void Router::addStreamed(const std::string& method, const std::string& pattern, StreamedHandler handler) {
  if (pattern.empty() || pattern.front() != '/') throw std::invalid_argument("a route pattern starts with /");
  routes_.push_back(Route{method, split(pattern), Access::open, {}, std::move(handler)});
}

std::vector<std::string> Router::streamedPathPatterns(const std::string& method) const {
  std::vector<std::string> patterns;
  for (const auto& route : routes_) {
    if (!route.streamed || route.method != method) continue;
    std::string pattern = regexEscaped(prefix_);
    for (const auto& segment : route.segments) {
      // The size test leaves a bare "{}" as literal text; `find` uses the same rule, and the two
      // must agree.
      const bool variable = segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
      // "/bytes/{name}" under an empty prefix becomes "/bytes/[^/]+".
      pattern += "/" + (variable ? std::string("[^/]+") : regexEscaped(segment));
    }
    patterns.push_back(pattern);
  }
  return patterns;
}

// The match points into `routes_`, so adding a route afterwards can leave it dangling.
std::optional<Router::Match> Router::find(const std::string& method, const std::string& path, bool& pathKnown) const {
  pathKnown = false;
  const auto segments = split(path);
  for (const auto& route : routes_) {
    if (route.segments.size() != segments.size()) continue;
    Match match{&route, {}};
    bool fits = true;
    for (std::size_t i = 0; i < segments.size() && fits; ++i) {
      const std::string& wanted = route.segments[i];
      if (wanted.size() > 2 && wanted.front() == '{' && wanted.back() == '}') {
        match.params[wanted.substr(1, wanted.size() - 2)] = segments[i];
      } else {
        fits = wanted == segments[i];
      }
    }
    if (!fits) continue;
    // Set before the method is compared, and the search goes on, since a later route may have the
    // same path with the right method.
    pathKnown = true;
    if (route.method == method) return match;
  }
  return std::nullopt;
}

bool Router::owns(const std::string& path, std::string& rest) const {
  if (prefix_.empty()) {
    rest = path;
    return true;
  }
  // The added slash keeps "/apix" out of "/api". "/api/auth" leaves "/auth", and "/api" alone
  // leaves "/".
  if (path == prefix_ || path.rfind(prefix_ + "/", 0) == 0) {
    rest = path.substr(prefix_.size());
    if (rest.empty()) rest = "/";
    return true;
  }
  return false;
}

}  // namespace lumarex::test_service
