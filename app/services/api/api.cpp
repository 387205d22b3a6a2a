/*
 * Path builders return the part after "/api", and uri() puts the base address before it and the
 * query after it. Text ids go through pathSegment, which shares percentEncode with the query; sync
 * ids must first pass a narrower check. A rejected id throws InvalidPathId while the path is still
 * being built. The base address is set at construction and only read afterwards.
 */
#include "services/api/api.hpp"

#include "models/sync/sync_records.hpp"
#include "services/http/service_endpoint.hpp"

namespace lumarex {

namespace {

// Fixed ASCII ranges, independent of the locale. Bytes from 0x80 up match none of them, so every
// byte of a multi-byte UTF-8 character gets encoded.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Appends to `out`. "a b/é" in UTF-8 becomes "a+b%2F%C3%A9" with spaceAsPlus and "a%20b%2F%C3%A9"
// without; a path needs the second form, because "+" there is a literal plus.
void percentEncode(std::string& out, std::string_view text, bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 is negative, and the shift below would index
    // outside kHex without this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else if (spaceAsPlus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

}  // namespace

Api::Api(const ServiceEndpoint& endpoint) : baseUrl_(endpoint.baseUrl()) {}

std::string Api::uri(std::string_view path, const QueryParameters& query) const {
  std::string url = baseUrl_ + "/api";
  url += path;
  // The first pair follows "?", later ones "&": {"a","1"}, {"b","2"} gives "?a=1&b=2". An empty
  // query adds nothing, not even "?".
  char separator = '?';
  for (const auto& [key, value] : query) {
    url += separator;
    separator = '&';
    percentEncode(url, key, true);
    url += '=';
    percentEncode(url, value, true);
  }
  return url;
}

bool Api::isSafeSyncId(std::string_view id) {
  // The qualified name reaches the free function; unqualified, this member would call itself
  // without end.
  return lumarex::isSafeSyncId(id);
}

void Api::requireSafeSyncId(std::string_view id) {
  if (!isSafeSyncId(id)) throw InvalidPathId("id", std::string(id), "not a sync identifier");
}

std::string Api::pathSegment(std::string_view id, const char* argument) {
  // Dots are unreserved, so encoding would leave "." and ".." as they are, and URL resolution
  // would treat them as steps in the path.
  if (id.empty() || id == "." || id == "..") throw InvalidPathId(argument, std::string(id), "not a path segment");
  std::string out;
  percentEncode(out, id, false);
  return out;
}

std::string Api::syncMediaItem(std::string_view id) {
  requireSafeSyncId(id);
  return "/sync/media/" + pathSegment(id);
}

std::string Api::syncAlbum(std::string_view id) {
  requireSafeSyncId(id);
  return "/sync/albums/" + pathSegment(id);
}

std::string Api::shareAlbumAccess(std::string_view clientAlbumId) {
  return "/shares/albums/" + pathSegment(clientAlbumId);
}

std::string Api::shareAlbumInvitations(std::string_view albumId) {
  return "/shares/albums/" + pathSegment(albumId, "albumId") + "/invitations";
}

std::string Api::shareAlbumInvitationRevoke(std::string_view albumId, std::string_view invitationId) {
  // Built on the invitations path, as the resend path is built on this one: a change to the base
  // reaches all three.
  return shareAlbumInvitations(albumId) + "/" + pathSegment(invitationId, "invitationId");
}

std::string Api::shareAlbumInvitationResend(std::string_view albumId, std::string_view invitationId) {
  return shareAlbumInvitationRevoke(albumId, invitationId) + "/resend";
}

std::string Api::shareAlbumMemberRemove(std::string_view albumId, std::string_view memberId) {
  return "/shares/albums/" + pathSegment(albumId, "albumId") + "/members/" + pathSegment(memberId, "memberId");
}

std::string Api::shareInvitationAccept(std::string_view invitationId) {
  return "/shares/invitations/" + pathSegment(invitationId, "invitationId") + "/accept";
}

std::string Api::shareInvitationDecline(std::string_view invitationId) {
  return "/shares/invitations/" + pathSegment(invitationId, "invitationId") + "/decline";
}

std::string Api::shareLinkUnlock(std::int64_t linkId) {
  return "/shares/links/" + std::to_string(linkId) + "/unlock";
}

}  // namespace lumarex
