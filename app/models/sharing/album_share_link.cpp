/*
 * Reads a public album link from a service answer, builds its web address and tests the form of a
 * token. Two policies meet in the parsing: the plain fields go through readers that check their
 * kind, while the dates go through a reader that turns whatever it cannot use into none.
 */
#include "models/sharing/album_share_link.hpp"

#include "models/account/answer_fields.hpp"
#include "models/record_type_error.hpp"
#include "models/sharing/share_records.hpp"

namespace lumarex {

namespace {

using Json = nlohmann::ordered_json;

// Written out because std::isalnum depends on the locale and is undefined for negative char
// values.
bool isAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<localtime::Moment> dateAt(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? std::nullopt : AlbumShareLink::date(*it);
}

}  // namespace

std::optional<localtime::Moment> AlbumShareLink::date(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return localtime::parse(value.get<std::string>());
}

AlbumShareLink AlbumShareLink::fromJson(const Json& map) {
  constexpr const char* kRecord = "AlbumShareLink";
  share_fields::requiredObject(map, kRecord);
  AlbumShareLink link;
  link.id = answer_fields::integer(map, kRecord, "id").value_or(0);
  if (auto token = answer_fields::text(map, kRecord, "token")) link.token = std::move(*token);
  link.active = answer_fields::flag(map, kRecord, "active").value_or(false);
  link.clientAlbumId = answer_fields::text(map, kRecord, "clientAlbumId");
  link.requiresPassword = answer_fields::flag(map, kRecord, "requiresPassword").value_or(false);
  link.expiresAt = dateAt(map, "expiresAt");
  link.viewCount = answer_fields::integer(map, kRecord, "viewCount").value_or(0);
  link.createdAt = dateAt(map, "createdAt");
  link.passwordLocked = answer_fields::flag(map, kRecord, "passwordLocked").value_or(false);
  // Checked and not kept; "revokedAt" and "lastViewedAt" are dates, which
  // take any value.
  (void)answer_fields::text(map, kRecord, "albumTitle");
  (void)answer_fields::flag(map, kRecord, "allowDownloads");
  // Any number passes here, a fraction too, unlike the integer fields above.
  if (const auto attempts = map.find("failedPasswordAttempts");
      attempts != map.end() && !attempts->is_null() && !attempts->is_number()) {
    throw RecordTypeError(std::string(kRecord) + " value \"failedPasswordAttempts\" is not a number");
  }
  return link;
}

std::string AlbumShareLink::urlFor(std::string_view webOrigin) const {
  // Only one slash goes: "host//" becomes "host/".
  if (!webOrigin.empty() && webOrigin.back() == '/') webOrigin.remove_suffix(1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url(webOrigin);
  url += "/s/";
  for (const char c : token) {
    if (isAsciiAlphanumeric(c)) {
      url += c;
      continue;
    }
    // Through unsigned char, since a plain char may be negative and would index outside kHex. "/"
    // is 0x2F and gives "%2F"; a two-byte UTF-8 letter such as 0xC3 0xA9 gives "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    url += '%';
    url += kHex[byte >> 4];
    url += kHex[byte & 0x0F];
  }
  return url;
}

bool isShareLinkToken(std::string_view token) {
  // urlFor does not rely on this test; it escapes whatever the token holds.
  if (token.size() < 16 || token.size() > 64) return false;
  for (const char c : token)
    if (!isAsciiAlphanumeric(c)) return false;
  return true;
}

}  // namespace lumarex
