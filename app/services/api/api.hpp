#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumarex {

class ServiceEndpoint;

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

// An id that may not go into a path: a sync id outside its alphabet, or any
// id that is empty, "." or "..". Thrown before anything is sent.
class InvalidPathId : public std::invalid_argument {
 public:
  InvalidPathId(std::string argument, std::string value, const std::string& message)
      : std::invalid_argument(argument + ": " + message), argument_(std::move(argument)), value_(std::move(value)) {}
  const std::string& argument() const { return argument_; }
  const std::string& value() const { return value_; }

 private:
  std::string argument_;
  std::string value_;
};

// The service's URLs and the paths that carry ids. Each inserted id is
// percent-encoded as one path segment, so an id can never add a segment, a
// query or a fragment; ids of ordinary characters go out unchanged.
class Api {
 public:
  explicit Api(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}
  explicit Api(const ServiceEndpoint& endpoint);

  // The base address, "/api", `path`, and the form-encoded query when given.
  std::string uri(std::string_view path, const QueryParameters& query = {}) const;

  // 1 to 120 characters, each an ASCII letter, a digit, "_" or "-".
  static bool isSafeSyncId(std::string_view id);
  // InvalidPathId ("id", "not a sync identifier") unless isSafeSyncId.
  static void requireSafeSyncId(std::string_view id);

  static std::string syncMediaItem(std::string_view id);
  static std::string syncAlbum(std::string_view id);
  static std::string shareAlbumAccess(std::string_view clientAlbumId);
  static std::string shareAlbumInvitations(std::string_view albumId);
  static std::string shareAlbumInvitationRevoke(std::string_view albumId, std::string_view invitationId);
  static std::string shareAlbumInvitationResend(std::string_view albumId, std::string_view invitationId);
  static std::string shareAlbumMemberRemove(std::string_view albumId, std::string_view memberId);
  static std::string shareInvitationAccept(std::string_view invitationId);
  static std::string shareInvitationDecline(std::string_view invitationId);
  static std::string shareLinkUnlock(std::int64_t linkId);

  // One path segment: every byte but the unreserved ones percent-encoded;
  // InvalidPathId for "", "." and "..".
  static std::string pathSegment(std::string_view id, const char* argument = "id");

 private:
  std::string baseUrl_;
};

}  // namespace lumarex
