// The sharing model: who takes part in which album, and how a change one
// account makes reaches the libraries of the others.
#include "service/sharing_state.hpp"

#include <algorithm>

#include "service/shared_activity_state.hpp"
#include "service/sync_state.hpp"

namespace lumarex::test_service {

namespace {

// The owner comes first, then the members in the order they are stored. The ids are copied out, so
// callers can loop over them while they write to other libraries; each caller leaves out the
// acting account itself.
std::vector<std::int64_t> participants(const AlbumShare& share) {
  std::vector<std::int64_t> ids{share.ownerId};
  for (const auto& member : share.members) ids.push_back(member.accountId);
  return ids;
}

// An id without an account gives an empty name instead of failing, so an event can still be
// written for an actor that no longer exists.
std::string nameOf(ServiceData& data, std::int64_t accountId) {
  const Account* account = data.account(accountId);
  return account == nullptr ? std::string() : account->name;
}

// Photo and video counts of one item, for the media events.
SharedActivity mediaActivity(const char* action, const std::string& actor, const SyncMediaRow& row,
                             const std::string& albumTitle) {
  // The item counts as exactly one photo or one video: a mediaKind of "video" raises videoCount,
  // and any other value is counted as a photo.
  SharedActivity activity{action, actor, row.clientAlbumId.value_or(""), albumTitle};
  (row.mediaKind == "video" ? activity.videoCount : activity.photoCount) = 1;
  return activity;
}

// A missing album falls back to "Album". deletedAt is not looked at, so a deleted album whose row
// is still in the map keeps giving its last title.
std::string titleOf(SyncLibrary& library, const std::string& clientAlbumId) {
  const auto found = library.albums.find(clientAlbumId);
  return found == library.albums.end() ? std::string("Album") : found->second.title;
}

}  // namespace

// The pointer leads into the members vector, so it must not be kept across a change to that
// vector.
const ShareMember* AlbumShare::member(std::int64_t accountId) const {
  for (const auto& entry : members) {
    if (entry.accountId == accountId) return &entry;
  }
  return nullptr;
}

void SharingState::reset() {
  shares.clear();
  invitations.clear();
  invitationLifetime = std::chrono::hours(14 * 24);
}

// Shares are keyed by owner, so one lookup finds an account's own share, while a joined one needs
// a scan. With a share under {1, "trip"} and account 2 as a member, the lookup of {2, "trip"}
// misses and the scan then matches on album id and membership. The pointer refers to the map's own
// entry and is valid until that entry is erased.
AlbumShare* SharingState::shareOf(std::int64_t accountId, const std::string& clientAlbumId) {
  const auto own = shares.find({accountId, clientAlbumId});
  if (own != shares.end()) return &own->second;
  for (auto& [key, share] : shares) {
    if (key.second == clientAlbumId && share.member(accountId) != nullptr) return &share;
  }
  return nullptr;
}

// The expiry is exclusive: at exactly expiresAt the invitation is no longer pending. The address
// is stored as typed, so both sides are normalised before they are compared.
bool SharingState::pendingFor(const ShareInvitation& invitation, const Account& account, TimePoint now) const {
  return invitation.status == "pending" && now < invitation.expiresAt &&
         normaliseEmail(invitation.inviteeEmail) == normaliseEmail(account.email);
}

bool SharingState::takesPart(const ServiceData& data, std::int64_t accountId) const {
  for (const auto& [key, share] : shares) {
    // Owning a share counts once somebody has joined it; an owner whose share has no members must
    // qualify through a live invitation below.
    if ((key.first == accountId && !share.members.empty()) || share.member(accountId) != nullptr) return true;
  }
  const auto found = data.accounts.find(accountId);
  for (const auto& [id, invitation] : invitations) {
    const bool live = invitation.status == "pending" && data.now() < invitation.expiresAt;
    if (live && invitation.ownerId == accountId) return true;
    // The invitee is matched by address, which needs the account's record. For an unknown id this
    // check is skipped, and the ownership checks alone decide.
    if (found != data.accounts.end() && pendingFor(invitation, found->second, data.now())) return true;
  }
  return false;
}

bool sharedActivityEligible(ServiceData& data, std::int64_t accountId) {
  const auto& forced = data.area<SharedActivityState>().forcedEligibility;
  // A forced value wins in both directions: a stored false hides an account that does take part,
  // and a stored true shows one that does not.
  const auto found = forced.find(accountId);
  if (found != forced.end()) return found->second;
  return data.area<SharingState>().takesPart(data, accountId);
}

void shareMediaChange(ServiceData& data, std::int64_t actorId, const SyncMediaRow& row) {
  if (!row.clientAlbumId) return;
  const AlbumShare* share = data.area<SharingState>().shareOf(actorId, *row.clientAlbumId);
  if (share == nullptr) return;
  SyncState& sync = data.area<SyncState>();
  const std::string actor = nameOf(data, actorId);
  for (const std::int64_t accountId : participants(*share)) {
    if (accountId == actorId) continue;
    SyncLibrary& library = sync.library(accountId);
    // This has to be read before putMedia writes the row, or the item would look present every
    // time. A deleted copy counts as absent, so an item that comes back is announced again, while
    // an update to a live copy changes the row without a further event.
    const auto existing = library.media.find(row.clientMediaId);
    const bool added = existing == library.media.end() || existing->second.deletedAt.has_value();
    SyncMediaRow copy = row;
    copy.addedByOtherMember = true;
    copy.deletedAt.reset();
    sync.putMedia(accountId, std::move(copy), data.now());
    if (added) {
      data.area<SharedActivityState>().add(
          accountId, mediaActivity("media_added", actor, row, titleOf(library, *row.clientAlbumId)), data.now());
    }
  }
}

void shareMediaDeletion(ServiceData& data, std::int64_t actorId, const SyncMediaRow& row) {
  if (!row.clientAlbumId) return;
  const AlbumShare* share = data.area<SharingState>().shareOf(actorId, *row.clientAlbumId);
  if (share == nullptr) return;
  SyncState& sync = data.area<SyncState>();
  const std::string actor = nameOf(data, actorId);
  for (const std::int64_t accountId : participants(*share)) {
    // The actor is ruled out first, so deleteMedia is not called for its library here. When
    // deleteMedia reports false for another account, that account gets no event either.
    if (accountId == actorId || !sync.deleteMedia(accountId, row.clientMediaId, data.now())) continue;
    data.area<SharedActivityState>().add(
        accountId, mediaActivity("media_deleted", actor, row, titleOf(sync.library(accountId), *row.clientAlbumId)),
        data.now());
  }
}

void shareAlbumRename(ServiceData& data, std::int64_t actorId, const std::string& clientAlbumId,
                      const std::string& title) {
  const AlbumShare* share = data.area<SharingState>().shareOf(actorId, clientAlbumId);
  // Only the owner's title is the album's; a member's rename stays its own.
  if (share == nullptr || share->ownerId != actorId) return;
  SyncState& sync = data.area<SyncState>();
  const std::string actor = nameOf(data, actorId);
  for (const auto& member : share->members) {
    SyncLibrary& library = sync.library(member.accountId);
    const auto copy = library.albums.find(clientAlbumId);
    if (copy == library.albums.end() || copy->second.deletedAt) continue;
    // The member's own row is the starting point and the title alone is replaced, so its other
    // fields, such as its role and flags, stay as they were.
    SyncAlbumRow row = copy->second;
    row.title = title;
    sync.putAlbum(member.accountId, std::move(row), data.now());
    data.area<SharedActivityState>().add(member.accountId, SharedActivity{"album_renamed", actor, clientAlbumId, title},
                                         data.now());
  }
}

// Members lose their live items first, then the album, and the share is erased last because the
// loop reads its member list. Invitations are handled outside that branch, so pending ones are
// revoked even when no share entry exists.
void endShareOfDeletedAlbum(ServiceData& data, std::int64_t ownerId, const std::string& clientAlbumId) {
  SharingState& sharing = data.area<SharingState>();
  const auto found = sharing.shares.find({ownerId, clientAlbumId});
  if (found != sharing.shares.end()) {
    SyncState& sync = data.area<SyncState>();
    for (const auto& member : found->second.members) {
      SyncLibrary& library = sync.library(member.accountId);
      for (const auto& [id, row] : library.media) {
        // Deleting inside this loop relies on deleteMedia leaving the row in the map as a
        // tombstone; erasing it would invalidate the iterator.
        if (row.clientAlbumId == clientAlbumId && !row.deletedAt) sync.deleteMedia(member.accountId, id, data.now());
      }
      sync.deleteAlbum(member.accountId, clientAlbumId, data.now());
    }
    sharing.shares.erase(found);
  }
  for (auto& [id, invitation] : sharing.invitations) {
    // Answered invitations keep their status and answer time; one that has expired but still reads
    // "pending" is revoked as well.
    if (invitation.ownerId == ownerId && invitation.clientAlbumId == clientAlbumId && invitation.status == "pending") {
      invitation.status = "revoked";
      invitation.respondedAt = data.now();
    }
  }
}

void announceHeldInvitations(ServiceData& data, const Account& account) {
  SharingState& sharing = data.area<SharingState>();
  for (auto& [id, invitation] : sharing.invitations) {
    // The announced flag makes repeated calls harmless: an invitation gives its event once.
    // Expired or answered invitations are passed over without being marked.
    if (invitation.announced || !sharing.pendingFor(invitation, account, data.now())) continue;
    invitation.announced = true;
    const SyncLibrary& owner = data.area<SyncState>().library(invitation.ownerId);
    const auto album = owner.albums.find(invitation.clientAlbumId);
    data.area<SharedActivityState>().add(
        account.id,
        SharedActivity{"invitation_received", nameOf(data, invitation.inviterId), invitation.clientAlbumId,
                       album == owner.albums.end() ? std::string("Album") : album->second.title, 0, 0, invitation.role},
        data.now());
  }
}

// An empty result means sharing may go ahead. That covers the service's own storage, own storage
// with no kind set, and "s3"; any other kind is answered with 409.
std::optional<Reply> sharingRefusedByStorage(ServiceData& data, std::int64_t ownerId) {
  const SyncStorage& storage = data.area<SyncState>().library(ownerId).storage;
  if (!storage.ownStorage || !storage.kind || *storage.kind == "s3") return std::nullopt;
  return errorReply(409,
                    "Albums cannot be shared while your photos are kept on WebDAV or SFTP storage: its password "
                    "stays on your devices, so nobody else can reach the files.",
                    {}, "sharing_unavailable");
}

}  // namespace lumarex::test_service
