#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/replies.hpp"
#include "service/service_state.hpp"

namespace lumarex::test_service {

struct SyncMediaRow;
class TestService;

// One account that joined a shared album.
struct ShareMember {
  std::int64_t accountId = 0;
  std::string role;  // "collaborator" or "viewer"
  TimePoint acceptedAt;
  bool operator==(const ShareMember&) const = default;
};

// An invitation to a shared album, sent to an address; the account that
// holds the address (now or once it registers) may answer it.
struct ShareInvitation {
  std::string id;
  std::int64_t ownerId = 0;
  std::string clientAlbumId;
  std::string inviteeEmail;  // as typed by the inviter
  std::string role;
  std::string status = "pending";  // "pending", "accepted", "declined", "revoked"
  std::int64_t inviterId = 0;
  TimePoint createdAt;
  TimePoint expiresAt;
  std::optional<TimePoint> respondedAt;
  bool announced = false;  // the invitee's account has its "invitation_received" event
  bool operator==(const ShareInvitation&) const = default;
};

// The sharing of one album of its owner's library. Members see the album,
// under the same id, in their own libraries.
struct AlbumShare {
  std::int64_t ownerId = 0;
  std::string clientAlbumId;
  std::vector<ShareMember> members;
  const ShareMember* member(std::int64_t accountId) const;
};

// The sharing area: shares by (owner, album) and invitations by id.
class SharingState : public AreaState {
 public:
  void reset() override;

  std::map<std::pair<std::int64_t, std::string>, AlbumShare> shares;
  std::map<std::string, ShareInvitation> invitations;
  std::chrono::seconds invitationLifetime = std::chrono::hours(14 * 24);

  // The share an account takes part in for one album id: its own, or the
  // one it joined; none when the album is not shared with or by it.
  AlbumShare* shareOf(std::int64_t accountId, const std::string& clientAlbumId);
  // True while the account owns a share with members or pending
  // invitations, is a member of one, or has an invitation to answer.
  bool takesPart(const ServiceData& data, std::int64_t accountId) const;
  bool pendingFor(const ShareInvitation& invitation, const Account& account, TimePoint now) const;
};

// The status's "sharedActivityPollingEligible": a test's forced value, else
// whether the account takes part in any share.
bool sharedActivityEligible(ServiceData& data, std::int64_t accountId);

// Called by the library routes after an account changed a shared album, so
// that every other account of the share sees the change and gets an event.
// `row` is the item as the actor's library holds it now.
void shareMediaChange(ServiceData& data, std::int64_t actorId, const SyncMediaRow& row);
void shareMediaDeletion(ServiceData& data, std::int64_t actorId, const SyncMediaRow& row);
void shareAlbumRename(ServiceData& data, std::int64_t actorId, const std::string& clientAlbumId,
                      const std::string& title);
// The owner deleted the album: the share ends for everyone.
void endShareOfDeletedAlbum(ServiceData& data, std::int64_t ownerId, const std::string& clientAlbumId);

// Gives the account the "invitation_received" events of invitations sent to
// its address before it had an account.
void announceHeldInvitations(ServiceData& data, const Account& account);

// Storage that keeps its credentials on the owner's devices cannot serve
// anyone else, so sharing is refused while the owner uses it.
std::optional<Reply> sharingRefusedByStorage(ServiceData& data, std::int64_t ownerId);

void registerSharingRoutes(TestService& service);

}  // namespace lumarex::test_service
