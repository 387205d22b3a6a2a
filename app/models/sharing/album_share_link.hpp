#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/local_time.hpp"

namespace lumarex {

// One public link of an album.
struct AlbumShareLink {
  std::int64_t id = 0;
  std::string token;
  bool active = false;
  std::optional<std::string> clientAlbumId;
  bool requiresPassword = false;
  std::optional<localtime::Moment> expiresAt;
  std::int64_t viewCount = 0;
  std::optional<localtime::Moment> createdAt;
  bool passwordLocked = false;

  // Strict like the other share records: "id" and "viewCount" must be
  // integers; the dates are read with `date` and never fail.
  static AlbumShareLink fromJson(const nlohmann::ordered_json& map);

  // A text in ISO 8601 as the instant it names (shown in local time);
  // anything else, or a text that does not parse, gives none.
  static std::optional<localtime::Moment> date(const nlohmann::ordered_json& value);

  // The public address of the link on the web app at `webOrigin`: the
  // origin without one trailing "/", "/s/" and the token as one path
  // segment (anything but ASCII letters and digits percent-encoded, so a
  // token the service sent can never add a path or a query).
  std::string urlFor(std::string_view webOrigin) const;

  bool operator==(const AlbumShareLink&) const = default;
};

// A link token as the public pages take it: 16 to 64 ASCII letters and
// digits.
bool isShareLinkToken(std::string_view token);

}  // namespace lumarex
