#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "core/task.hpp"
#include "models/sharing/album_share_link.hpp"
#include "models/sharing/shared_album_contents.hpp"
#include "services/api/api_client.hpp"
#include "services/api/owned_api_client.hpp"

namespace lumarex {

// Public links of albums and the two anonymous calls of the public pages,
// over a client of its own (no e-mail-verification hook: a refusal of that
// kind only fails the call). One per screen that uses it, held for the
// screen's lifetime; dropping it ends its running requests. Link tokens must
// be 16 to 64 ASCII letters and digits and are refused (InvalidPathId)
// before anything is sent otherwise. Link passwords go into the one request
// body and are not kept.
class AlbumShareLinkRepository {
 public:
  explicit AlbumShareLinkRepository(std::unique_ptr<OwnedApiClient> client);
  ~AlbumShareLinkRepository();
  AlbumShareLinkRepository(const AlbumShareLinkRepository&) = delete;
  AlbumShareLinkRepository& operator=(const AlbumShareLinkRepository&) = delete;

  // The album's links; a missing or null "data" gives none.
  Task<std::vector<AlbumShareLink>> fetchLinks(std::string token, std::string clientAlbumId);
  // "expiresAt" goes out in UTC with milliseconds (six digits when the
  // microseconds are not zero) and "Z"; "allowDownloads" is always false.
  Task<AlbumShareLink> createLink(std::string clientAlbumId, std::optional<localtime::Moment> expiresAt,
                                  std::optional<std::string> password, std::string token);
  // Any 2xx answer is success, whatever its body.
  Task<void> revokeLink(std::string token, std::int64_t linkId);
  Task<AlbumShareLink> unlockLink(std::string token, std::int64_t linkId);
  // Never with authorization. The answer's "data" object itself (empty when
  // missing or null).
  Task<ApiClient::Json> probeSharedAlbum(std::string linkToken);
  Task<SharedAlbumContents> openSharedAlbum(std::string linkToken, std::optional<std::string> password);

 private:
  std::unique_ptr<OwnedApiClient> client_;
};

}  // namespace lumarex
