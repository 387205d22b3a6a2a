#pragma once

#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album_share_role.hpp"
#include "models/sharing/share_records.hpp"
#include "services/api/api_client.hpp"

namespace lumarex {

// Invitations and members of shared albums, one request per operation over
// the shared ApiClient with the signed-in user's token. Ids go into paths
// as one segment each (Api's builders); an id that cannot be one ("", ".",
// "..") throws InvalidPathId before anything is sent. Failures of the
// client pass through unchanged; an answer of the wrong shape throws
// RecordTypeError. Keeps no state and retries nothing.
class ShareRepository {
 public:
  explicit ShareRepository(ApiClient& client) : client_(client) {}

  // A missing or null "data" gives no invitations.
  Task<std::vector<AlbumShareInvitation>> fetchPendingInvitations(std::string token);
  // The operations answering one invitation or one member need "data" as
  // an object, even when the service did what was asked.
  Task<AlbumShareInvitation> acceptInvitation(std::string invitationId, std::string token);
  Task<AlbumShareInvitation> declineInvitation(std::string invitationId, std::string token);
  // A missing or null "data" counts as an empty object.
  Task<AlbumShareAccess> fetchAlbumAccess(std::string clientAlbumId, std::string token);
  Task<AlbumShareInvitation> inviteAlbum(std::string clientAlbumId, std::string email, AlbumShareRole role,
                                         std::string token);
  Task<AlbumShareInvitation> resendInvitation(std::string clientAlbumId, std::string invitationId, std::string token);
  Task<AlbumShareInvitation> revokeInvitation(std::string clientAlbumId, std::string invitationId, std::string token);
  Task<AlbumShareMember> removeMember(std::string clientAlbumId, std::string memberId, std::string token);
  Task<AlbumShareMember> updateMemberRole(std::string clientAlbumId, std::string memberId, AlbumShareRole role,
                                          std::string token);

 private:
  ApiClient& client_;
};

}  // namespace lumarex
