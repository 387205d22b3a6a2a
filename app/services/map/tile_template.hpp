#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumarex {

// One tile of the web map: zoom level and column and row at that level.
struct TileKey {
  int zoom = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const TileKey&) const = default;
  auto operator<=>(const TileKey&) const = default;
};

// Why a tile address was refused.
enum class TileTemplateProblem {
  tooLong,       // more than 512 bytes
  notHttps,      // another scheme (plain http only to 127.0.0.1 in tests)
  badHost,       // no host name, or a user or password before it
  fragment,      // a "#" anywhere
  badCharacter,  // a space, a control or non-ASCII byte, a backslash
  placeholders,  // {z}, {x} and {y} not each once in the path, or other braces
};

// A checked tile address such as "https://tile.example.org/{z}/{x}/{y}.png":
// https, a host name with an optional port, no user or password, no
// fragment, at most 512 bytes, and {z}, {x} and {y} each once after the host
// with no other braces. Only integers are put in their place, so the
// address can never reach another scheme or host.
class TileTemplate {
 public:
  static constexpr std::size_t kMaxBytes = 512;

  // The template, or why not. `allowLoopbackHttp` also accepts plain http to
  // 127.0.0.1 (the tests' tile server).
  struct Parsed;
  static Parsed parse(std::string_view text, bool allowLoopbackHttp);

  const std::string& text() const { return text_; }
  // The address of one tile.
  std::string urlFor(const TileKey& tile) const;
  // 64 lower-case hex digits of the SHA-256 of the template: the cache folder
  // of this server, so that two servers' tiles never mix.
  std::string serverId() const;

  bool operator==(const TileTemplate&) const = default;

 private:
  explicit TileTemplate(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

struct TileTemplate::Parsed {
  std::optional<TileTemplate> value;
  std::optional<TileTemplateProblem> problem;
};

// Why a template was refused, in a few words for the log.
std::string_view tileTemplateProblemText(TileTemplateProblem problem);

// The address the map fetches from: `setting` when it passes the checks,
// else `fallback` (the build's address, which must pass them) and one
// warning in the log naming the problem (not the address).
TileTemplate chooseTileTemplate(const std::optional<std::string>& setting, std::string_view fallback,
                                bool allowLoopbackHttp);

// The tile server's own credit line ("settings.map_tile_credit") as shown
// after the map's attribution: plain text of at most 200 characters on one
// line; anything else counts as none, with one warning.
std::optional<std::string> chooseTileCredit(const std::optional<std::string>& setting);

// The build's tile address (the CMake value LUMAREX_MAP_TILE_TEMPLATE).
std::string_view builtInTileTemplate();

// True in builds with test hooks: plain http to 127.0.0.1 may serve tiles.
bool loopbackTileServersAllowed();

}  // namespace lumarex
