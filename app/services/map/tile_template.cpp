/*
 * Turns a configured tile address into something the map can fetch from, and settles the credit
 * line shown with it. TileTemplate::parse is the gate: the constructor taking text is private, so
 * a template holds text that passed its checks, and urlFor leans on this by reading placeholders
 * without bounds checks. chooseTileTemplate sends the setting through parse first and the fallback
 * second, while serverId hashes the accepted text. The credit is checked on its own, and nothing
 * here keeps state between calls.
 */
#include "services/map/tile_template.hpp"

#include <glib.h>
#include <openssl/sha.h>

#include <array>

#include "core/log.hpp"

namespace lumarex {
namespace {

using Problem = TileTemplateProblem;

// ASCII ranges are spelled out, so the locale plays no part. "_", "[" and "%" fail, which also
// keeps out bracketed IPv6 addresses.
bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Empty text fails, so hostOf refuses "host:"; a sign fails too, so "+80" never reaches std::stoi.
bool isDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A DNS name: labels of letters, digits and hyphens, none empty.
bool isHostName(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.') return false;
  for (const char c : host) {
    if (!isHostCharacter(c)) return false;
  }
  // The ends were checked above, so this catches an empty label inside the name, as in "a..b".
  return host.find("..") == std::string_view::npos;
}

// "host" or "host:port", the port 1 to 65535.
std::optional<std::string_view> hostOf(std::string_view authority) {
  // The first colon splits: "a:80:90" leaves "80:90" as the port, which isDigits refuses.
  const auto colon = authority.find(':');
  if (colon == std::string_view::npos) return authority;
  const std::string_view port = authority.substr(colon + 1);
  // Five digits keep std::stoi within int: "99999" converts and then fails the range check, while
  // a much longer number would throw.
  if (!isDigits(port) || port.size() > 5) return std::nullopt;
  const int number = std::stoi(std::string(port));
  if (number < 1 || number > 65535) return std::nullopt;
  return authority.substr(0, colon);
}

// {z}, {x} and {y} each exactly once in `rest`, and no other brace.
bool placeholdersAreExact(std::string_view rest) {
  std::array<int, 3> seen{};
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A placeholder's own closing brace is skipped by the step at the end of the loop, so one met
    // here closes nothing.
    if (rest[i] == '}') return false;
    if (rest[i] != '{') continue;
    // The bound comes first, so text ending in "{z" is refused without reading past the end.
    if (i + 2 >= rest.size() || rest[i + 2] != '}') return false;
    const auto slot = std::string_view("zxy").find(rest[i + 1]);
    if (slot == std::string_view::npos) return false;
    ++seen[slot];
    i += 2;
  }
  // A repeated or absent placeholder shows in the counts: "/{z}/{z}/{x}" gives {2, 0 for y, 1 for
  // x} and fails.
  return seen == std::array<int, 3>{1, 1, 1};
}

}  // namespace

TileTemplate::Parsed TileTemplate::parse(std::string_view text, bool allowLoopbackHttp) {
  auto refuse = [](Problem problem) { return Parsed{std::nullopt, problem}; };
  if (text.size() > kMaxBytes) return refuse(Problem::tooLong);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '#') return refuse(Problem::fragment);
    if (byte <= 0x20 || byte >= 0x7F || c == '\\') return refuse(Problem::badCharacter);
  }
  constexpr std::string_view kHttps = "https://";
  constexpr std::string_view kHttp = "http://";
  bool plainHttp = false;
  std::string_view rest;
  if (text.starts_with(kHttps)) {
    rest = text.substr(kHttps.size());
  } else if (text.starts_with(kHttp)) {
    plainHttp = true;
    rest = text.substr(kHttp.size());
  } else {
    return refuse(Problem::notHttps);
  }
  // The host ends at the first "/": every placeholder must come after it.
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return refuse(Problem::placeholders);
  const std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) return refuse(Problem::badHost);
  const auto host = hostOf(authority);
  if (!host || !isHostName(*host)) return refuse(Problem::badHost);
  if (plainHttp && !(allowLoopbackHttp && *host == "127.0.0.1")) return refuse(Problem::notHttps);
  // Starts at the slash and runs to the end, so placeholders in a query such as
  // "/t?z={z}&x={x}&y={y}" count too.
  if (!placeholdersAreExact(rest.substr(slash))) return refuse(Problem::placeholders);
  return Parsed{TileTemplate(std::string(text)), std::nullopt};
}

std::string TileTemplate::urlFor(const TileKey& tile) const {
  std::string url;
  url.reserve(text_.size() + 24);
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '{') {
      // parse let in no brace but those of {z}, {x} and {y}, so the letter is there and two more
      // characters can be skipped. Zoom 3, x 4, y 2 turn "/{z}/{x}/{y}.png" into "/3/4/2.png".
      const char which = text_[i + 1];
      url += std::to_string(which == 'z' ? std::int64_t{tile.zoom} : which == 'x' ? tile.x : tile.y);
      i += 2;
      continue;
    }
    url += text_[i];
  }
  return url;
}

// The exact text is hashed, so changing one character of the address leads to another cache
// folder.
std::string TileTemplate::serverId() const {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text_.data()), text_.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char byte : digest) {
    // High half first: 0xA3 becomes "a3".
    id += kHex[byte >> 4];
    id += kHex[byte & 0x0F];
  }
  return id;
}

std::string_view tileTemplateProblemText(TileTemplateProblem problem) {
  switch (problem) {
    case Problem::tooLong:
      return "longer than 512 bytes";
    case Problem::notHttps:
      return "not https";
    case Problem::badHost:
      return "no plain host name";
    case Problem::fragment:
      return "has a fragment";
    case Problem::badCharacter:
      return "has a character a URL may not hold";
    case Problem::placeholders:
      return "needs {z}, {x} and {y} once each after the host and no other braces";
  }
  return "refused";
}

TileTemplate chooseTileTemplate(const std::optional<std::string>& setting, std::string_view fallback,
                                bool allowLoopbackHttp) {
  // An absent setting goes to the fallback silently; an empty one fails parse as notHttps and is
  // logged.
  if (setting) {
    auto parsed = TileTemplate::parse(*setting, allowLoopbackHttp);
    if (parsed.value) return std::move(*parsed.value);
    log::warning("settings.map_tile_template ignored: " + std::string(tileTemplateProblemText(*parsed.problem)));
  }
  auto built = TileTemplate::parse(fallback, allowLoopbackHttp);
  // No further address is left to try, so this ends in an exception instead of a warning.
  if (!built.value) throw std::logic_error("the built-in tile address fails its own checks");
  return std::move(*built.value);
}

std::optional<std::string> chooseTileCredit(const std::optional<std::string>& setting) {
  if (!setting || setting->empty()) return std::nullopt;
  // Must come before g_utf8_strlen, which expects valid UTF-8. Given a length, it also refuses NUL
  // bytes.
  if (!g_utf8_validate(setting->data(), static_cast<gssize>(setting->size()), nullptr)) {
    log::warning("settings.map_tile_credit ignored: not UTF-8");
    return std::nullopt;
  }
  // Counts characters, not bytes: 200 two-byte letters pass although they take 400 bytes.
  if (g_utf8_strlen(setting->data(), static_cast<gssize>(setting->size())) > 200) {
    log::warning("settings.map_tile_credit ignored: longer than 200 characters");
    return std::nullopt;
  }
  for (const char c : *setting) {
    // Without the cast, bytes of multi-byte characters would be negative where char is signed and
    // count as controls. Tabs and line breaks are refused here.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      log::warning("settings.map_tile_credit ignored: not one line of plain text");
      return std::nullopt;
    }
  }
  return setting;
}

std::string_view builtInTileTemplate() {
  return LUMAREX_MAP_TILE_TEMPLATE;
}

// Settled at compile time, so no setting can change it in a running app.
bool loopbackTileServersAllowed() {
#ifdef LUMAREX_TEST_HOOKS
  return true;
#else
  return false;
#endif
}

}  // namespace lumarex
