// Album sharing: invitations sent and answered, members and their roles.
#include <httplib.h>

#include "service/account_records.hpp"
#include "service/request_checks.hpp"
#include "service/shared_activity_state.hpp"
#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

// Carries album sharing from invitation to membership: an owner invites an address, the invitee
// accepts or declines, and the owner may later change a role or remove a member. Handlers first
// resolve the path through helpers that return null and fill a refusal, then change the records in
// SharingState and tell the other party through an activity event. Membership is held twice, as an
// entry in the share and as album and media rows in the member's own library, so a change to one
// must be carried to the other.
Json timeOrNull(const std::optional<TimePoint>& at) {
  return at ? Json(isoUtc(*at)) : Json(nullptr);
}

// Does not look at deletedAt, so a row marked deleted still gives its title; "Album" stands in
// only when the owner has no row at all.
std::string albumTitle(ServiceData& data, std::int64_t ownerId, const std::string& clientAlbumId) {
  const SyncLibrary& library = data.area<SyncState>().library(ownerId);
  const auto found = library.albums.find(clientAlbumId);
  return found == library.albums.end() ? std::string("Album") : found->second.title;
}

Json invitationJson(ServiceData& data, const ShareInvitation& invitation) {
  const Account* inviter = data.account(invitation.inviterId);
  Json json = Json::object();
  json["invitationId"] = invitation.id;
  json["albumTitle"] = albumTitle(data, invitation.ownerId, invitation.clientAlbumId);
  json["inviteeEmail"] = invitation.inviteeEmail;
  json["role"] = invitation.role;
  json["inviterName"] = inviter == nullptr ? Json(nullptr) : Json(inviter->name);
  json["inviterEmail"] = inviter == nullptr ? Json(nullptr) : Json(inviter->email);
  json["status"] = invitation.status;
  // The member's copy keeps the owner's album id, so the same id is valid in the invitee's library
  // once accepted. Callers must set the status before building this object.
  json["acceptedAlbumClientAlbumId"] = invitation.status == "accepted" ? Json(invitation.clientAlbumId) : Json(nullptr);
  json["createdAt"] = isoUtc(invitation.createdAt);
  json["expiresAt"] = isoUtc(invitation.expiresAt);
  json["respondedAt"] = timeOrNull(invitation.respondedAt);
  return json;
}

// The role is passed in rather than looked up, because the owner is not in the share's member
// list. A missing account gives a null name and email, but the entry is still returned.
Json memberJson(ServiceData& data, std::int64_t accountId, const std::string& role, const std::string& clientAlbumId,
                const std::optional<TimePoint>& acceptedAt) {
  const Account* account = data.account(accountId);
  Json json = Json::object();
  json["memberId"] = std::to_string(accountId);
  json["name"] = account == nullptr ? Json(nullptr) : Json(account->name);
  json["email"] = account == nullptr ? Json(nullptr) : Json(account->email);
  json["role"] = role;
  json["albumClientAlbumId"] = clientAlbumId;
  json["acceptedAt"] = timeOrNull(acceptedAt);
  return json;
}

void notify(ServiceData& data, std::int64_t accountId, SharedActivity activity) {
  data.area<SharedActivityState>().add(accountId, activity, data.now());
}

// The album named in the path as its owner holds it; a refusal otherwise:
// 404 for an album the caller does not have, 403 for one it only joined.
const SyncAlbumRow* managedAlbum(RouteRequest& call, Reply& refusal) {
  const std::string id = call.params["album"];
  const SyncLibrary& library = call.data.area<SyncState>().library(call.account->id);
  // An id that fails safeSyncId is never looked up and ends in the same 404 as an unknown album.
  const auto found = safeSyncId(id) ? library.albums.find(id) : library.albums.end();
  if (found == library.albums.end() || found->second.deletedAt) {
    refusal = errorReply(404, "No such album.");
    return nullptr;
  }
  // An unset sharedRole means nobody has joined, and "owner" means somebody has; both may go on.
  // Any other value marks a copy received from another account.
  if (found->second.sharedRole && *found->second.sharedRole != "owner") {
    refusal = errorReply(403, "Only the album's owner may manage who it is shared with.", {}, "share_forbidden");
    return nullptr;
  }
  // Points into the caller's library, so use it before writing that album's row again.
  return &found->second;
}

// The album copy a member sees: the owner's album under the member's role.
void giveAlbumTo(ServiceData& data, const AlbumShare& share, const ShareMember& member) {
  SyncState& sync = data.area<SyncState>();
  SyncLibrary& owner = sync.library(share.ownerId);
  // at() throws when the owner has no such row; accept makes sure of a live album before it gets
  // here.
  const SyncAlbumRow& source = owner.albums.at(share.clientAlbumId);
  // Built field by field rather than copied, so the owner's own sharedRole and the remaining
  // fields do not reach the member.
  SyncAlbumRow row;
  row.clientAlbumId = source.clientAlbumId;
  row.title = source.title;
  row.clientUpdatedAt = source.clientUpdatedAt;
  row.sharedRole = member.role;
  row.canEditMedia = member.role == "collaborator";
  sync.putAlbum(member.accountId, std::move(row), data.now());
  for (const auto& [id, item] : owner.media) {
    // Only live items of this one album are handed over; the rest of the owner's library stays
    // out.
    if (item.deletedAt || item.clientAlbumId != share.clientAlbumId) continue;
    SyncMediaRow copy = item;
    // The item is otherwise copied whole, and this flag tells the member's library that somebody
    // else added it.
    copy.addedByOtherMember = true;
    sync.putMedia(member.accountId, std::move(copy), data.now());
  }
}

// Reverses giveAlbumTo for one account: the album's live media first, then the album row. Items
// are picked by album id alone, not by addedByOtherMember, so those the member added to the album
// go too.
void takeAlbumFrom(ServiceData& data, std::int64_t accountId, const std::string& clientAlbumId) {
  SyncState& sync = data.area<SyncState>();
  for (const auto& [id, row] : sync.library(accountId).media) {
    if (row.clientAlbumId == clientAlbumId && !row.deletedAt) sync.deleteMedia(accountId, id, data.now());
  }
  sync.deleteAlbum(accountId, clientAlbumId, data.now());
}

// The owner's own row says "owner" while anyone has joined.
void markOwnerRow(ServiceData& data, const AlbumShare& share) {
  SyncState& sync = data.area<SyncState>();
  SyncLibrary& library = sync.library(share.ownerId);
  const auto found = library.albums.find(share.clientAlbumId);
  if (found == library.albums.end() || found->second.deletedAt) return;
  // Derived from the member list, so call this after the list has changed. The first join turns
  // unset into "owner", and the last removal turns it back.
  const std::optional<std::string> wanted = share.members.empty() ? std::nullopt : std::optional<std::string>("owner");
  // Avoids a needless write: when a second member joins, the row already says "owner".
  if (found->second.sharedRole == wanted) return;
  SyncAlbumRow row = found->second;
  row.sharedRole = wanted;
  sync.putAlbum(share.ownerId, std::move(row), data.now());
}

Reply listInvitations(RouteRequest& call) {
  SharingState& sharing = call.data.area<SharingState>();
  Json list = Json::array();
  // Walks the invitations of all accounts; pendingFor decides which of them wait for this caller
  // at this moment.
  for (const auto& [id, invitation] : sharing.invitations) {
    if (sharing.pendingFor(invitation, *call.account, call.data.now())) {
      list.push_back(invitationJson(call.data, invitation));
    }
  }
  return dataReply(list);
}

// The invitation of the path when it is addressed to the caller.
ShareInvitation* receivedInvitation(RouteRequest& call, Reply& refusal) {
  SharingState& sharing = call.data.area<SharingState>();
  const auto found = sharing.invitations.find(call.params["id"]);
  // Somebody else's invitation gets the same 404 as an unknown id, so the answer does not reveal
  // that it exists. Addresses are compared normalised, since the invitation keeps the spelling the
  // owner typed.
  if (found == sharing.invitations.end() ||
      normaliseEmail(found->second.inviteeEmail) != normaliseEmail(call.account->email)) {
    refusal = errorReply(404, "No such invitation.");
    return nullptr;
  }
  ShareInvitation& invitation = found->second;
  // Status is judged before time, so an invitation declined yesterday and past its expiry today
  // answers 409, not 410. Expiry is never written to the status: an expired invitation stays
  // "pending", and code that reads the status must compare the time as well.
  if (invitation.status == "revoked") {
    refusal = errorReply(410, "This invitation was withdrawn.", {}, "invitation_revoked");
  } else if (invitation.status != "pending") {
    refusal = errorReply(409, "This invitation was already answered.", {}, "invitation_answered");
  } else if (call.data.now() >= invitation.expiresAt) {
    refusal = errorReply(410, "This invitation has expired.", {}, "invitation_expired");
  } else {
    return &invitation;
  }
  return nullptr;
}

Reply accept(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  Reply refusal;
  ShareInvitation* invitation = receivedInvitation(call, refusal);
  if (invitation == nullptr) return refusal;
  const SyncLibrary& owner = call.data.area<SyncState>().library(invitation->ownerId);
  const auto album = owner.albums.find(invitation->clientAlbumId);
  // Checked before anything is changed, so a vanished album leaves the invitation pending and
  // creates no share.
  if (album == owner.albums.end() || album->second.deletedAt) return errorReply(410, "The album no longer exists.");
  SharingState& sharing = call.data.area<SharingState>();
  // The first acceptance creates the share here, which is why its key fields are filled in next;
  // for an existing share they are rewritten with the same values.
  AlbumShare& share = sharing.shares[{invitation->ownerId, invitation->clientAlbumId}];
  share.ownerId = invitation->ownerId;
  share.clientAlbumId = invitation->clientAlbumId;
  // Keeps one entry per account. Someone who already joined keeps the present role, whatever this
  // invitation offers, but the invitation is still marked accepted.
  if (share.member(call.account->id) == nullptr) {
    share.members.push_back(ShareMember{call.account->id, invitation->role, call.data.now()});
    giveAlbumTo(call.data, share, share.members.back());
    // Needs the new member in the list already, or the owner's row would not turn to "owner".
    markOwnerRow(call.data, share);
  }
  invitation->status = "accepted";
  invitation->respondedAt = call.data.now();
  notify(call.data, invitation->inviterId,
         SharedActivity{"invitation_accepted", call.account->name, invitation->clientAlbumId,
                        albumTitle(call.data, invitation->ownerId, invitation->clientAlbumId)});
  return dataReply(invitationJson(call.data, *invitation));
}

// Touches neither the share nor a library, and does not require the album to exist, so an
// invitation to a deleted album can still be declined.
Reply decline(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  Reply refusal;
  ShareInvitation* invitation = receivedInvitation(call, refusal);
  if (invitation == nullptr) return refusal;
  invitation->status = "declined";
  invitation->respondedAt = call.data.now();
  notify(call.data, invitation->inviterId,
         SharedActivity{"invitation_declined", call.account->name, invitation->clientAlbumId,
                        albumTitle(call.data, invitation->ownerId, invitation->clientAlbumId)});
  return dataReply(invitationJson(call.data, *invitation));
}

Reply access(RouteRequest& call) {
  const std::string id = call.params["album"];
  const SyncLibrary& library = call.data.area<SyncState>().library(call.account->id);
  const auto found = safeSyncId(id) ? library.albums.find(id) : library.albums.end();
  if (found == library.albums.end() || found->second.deletedAt) return errorReply(404, "No such album.");
  SharingState& sharing = call.data.area<SharingState>();
  const AlbumShare* share = sharing.shareOf(call.account->id, id);
  // No share means nobody else is involved, so the caller who holds the album is its owner. For a
  // joined album the owner comes from the share.
  const std::int64_t ownerId = share == nullptr ? call.account->id : share->ownerId;
  Json data = Json::object();
  data["albumTitle"] = albumTitle(call.data, ownerId, id);
  data["members"] = Json::array();
  // The owner is added by hand at the head of the list and has no acceptance time.
  data["members"].push_back(memberJson(call.data, ownerId, "owner", id, std::nullopt));
  if (share != nullptr) {
    for (const auto& member : share->members) {
      data["members"].push_back(memberJson(call.data, member.accountId, member.role, id, member.acceptedAt));
    }
  }
  data["pendingInvitations"] = Json::array();
  // A member who asks gets an empty list; only the owner learns which addresses are still invited.
  if (ownerId == call.account->id) {
    for (const auto& [invitationId, invitation] : sharing.invitations) {
      if (invitation.ownerId == ownerId && invitation.clientAlbumId == id && invitation.status == "pending" &&
          call.data.now() < invitation.expiresAt) {
        data["pendingInvitations"].push_back(invitationJson(call.data, invitation));
      }
    }
  }
  return dataReply(data);
}

// Field errors of a role sent for a member: only the roles one can be given.
void checkRole(RouteRequest& call, FieldErrors& errors) {
  // Adds at most one error, and appends rather than returns it, so invite can report a bad email
  // and a bad role in one answer. Type is checked before the value is compared as text.
  if (!call.has("role") || !call.body["role"].is_string()) {
    errors.push_back({"role", {"The role is required: collaborator or viewer."}});
  } else if (call.text("role") == "owner") {
    errors.push_back({"role", {"An album has one owner; choose collaborator or viewer."}});
  } else if (call.text("role") != "collaborator" && call.text("role") != "viewer") {
    errors.push_back({"role", {"The role must be collaborator or viewer."}});
  }
}

// Shared by invite and resend. It writes expiresAt and announced into the invitation, so it must
// run before the invitation is stored or turned into JSON.
void sendInvitation(ServiceData& data, ShareInvitation& invitation) {
  // Counted from this sending, not from createdAt: with a lifetime of 60 seconds, an invitation
  // sent at second 0 and resent at second 50 expires at second 110.
  invitation.expiresAt = data.now() + data.area<SharingState>().invitationLifetime;
  // The mail goes out whether or not the address has an account; the activity event below needs
  // one.
  data.outbox.push_back(Mail{invitation.inviteeEmail, "share_invitation", {}, {}, data.now()});
  const Account* invitee = data.accountByEmail(invitation.inviteeEmail);
  const Account* inviter = data.account(invitation.inviterId);
  // False records that no event has been made yet for this invitee.
  invitation.announced = invitee != nullptr;
  if (invitee == nullptr) return;  // held for the address until it registers
  // The two zeros are the photo and video counts, given only to reach the role that follows them.
  notify(data, invitee->id,
         SharedActivity{"invitation_received", inviter == nullptr ? std::string() : inviter->name,
                        invitation.clientAlbumId, albumTitle(data, invitation.ownerId, invitation.clientAlbumId), 0, 0,
                        invitation.role});
}

Reply invite(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  Reply refusal;
  const SyncAlbumRow* album = managedAlbum(call, refusal);
  if (album == nullptr) return refusal;
  FieldErrors errors;
  // Trimmed once here, so the checks, the duplicate search and the stored invitation all use the
  // same text.
  const std::string email = trimmed(call.text("email"));
  if (!call.has("email") || !call.body["email"].is_string() || !looksLikeEmail(email)) {
    errors.push_back({"email", {"The email must be a valid email address."}});
  } else if (normaliseEmail(email) == normaliseEmail(call.account->email)) {
    errors.push_back({"email", {"You cannot invite yourself."}});
  }
  checkRole(call, errors);
  if (!errors.empty()) return fieldErrors(errors);
  // Comes after the field errors, so a malformed request is told about its fields first.
  if (auto refused = sharingRefusedByStorage(call.data, call.account->id)) return *refused;
  SharingState& sharing = call.data.area<SharingState>();
  const Account* invitee = call.data.accountByEmail(email);
  const AlbumShare* share = sharing.shareOf(call.account->id, album->clientAlbumId);
  // Members are known by account id, so an address without an account cannot be one yet.
  if (invitee != nullptr && share != nullptr && share->member(invitee->id) != nullptr) {
    return fieldError("email", "This person is already a member of the album.");
  }
  // One live invitation per album and address. The role is not compared, so inviting a waiting
  // viewer as collaborator is refused too; an expired or answered invitation does not stand in the
  // way.
  for (const auto& [id, pending] : sharing.invitations) {
    if (pending.ownerId == call.account->id && pending.clientAlbumId == album->clientAlbumId &&
        pending.status == "pending" && call.data.now() < pending.expiresAt &&
        normaliseEmail(pending.inviteeEmail) == normaliseEmail(email)) {
      return fieldError("email", "An invitation to this address is already waiting for an answer.");
    }
  }
  ShareInvitation invitation;
  invitation.id = "inv_" + randomAlphanumeric(24);
  invitation.ownerId = call.account->id;
  invitation.clientAlbumId = album->clientAlbumId;
  invitation.inviteeEmail = email;
  invitation.role = call.text("role");
  invitation.inviterId = call.account->id;
  invitation.createdAt = call.data.now();
  // Runs before the copy into the map below, so the stored record carries the expiry and the
  // announced flag.
  sendInvitation(call.data, invitation);
  const ShareInvitation& stored = sharing.invitations[invitation.id] = invitation;
  return dataReply(invitationJson(call.data, stored), 201);
}

// The invitation of the path when it belongs to the album of the path.
ShareInvitation* sentInvitation(RouteRequest& call, const SyncAlbumRow& album, Reply& refusal) {
  SharingState& sharing = call.data.area<SharingState>();
  const auto found = sharing.invitations.find(call.params["invitation"]);
  // An invitation of another owner or of another album is treated as unknown, even when its id is
  // right.
  if (found == sharing.invitations.end() || found->second.ownerId != call.account->id ||
      found->second.clientAlbumId != album.clientAlbumId) {
    refusal = errorReply(404, "No such invitation.");
    return nullptr;
  }
  // Only the status counts here, unlike in receivedInvitation: an expired invitation is still
  // "pending", so the owner can resend or withdraw it.
  if (found->second.status != "pending") {
    refusal = errorReply(409, "This invitation was already answered or withdrawn.", {}, "invitation_answered");
    return nullptr;
  }
  return &found->second;
}

Reply resend(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  Reply refusal;
  const SyncAlbumRow* album = managedAlbum(call, refusal);
  if (album == nullptr) return refusal;
  ShareInvitation* invitation = sentInvitation(call, *album, refusal);
  if (invitation == nullptr) return refusal;
  // The record keeps its id and role while the expiry starts afresh. Each resend adds another mail
  // and, for an invitee with an account, another event.
  sendInvitation(call.data, *invitation);
  return dataReply(invitationJson(call.data, *invitation));
}

Reply revoke(RouteRequest& call) {
  Reply refusal;
  const SyncAlbumRow* album = managedAlbum(call, refusal);
  if (album == nullptr) return refusal;
  ShareInvitation* invitation = sentInvitation(call, *album, refusal);
  if (invitation == nullptr) return refusal;
  // The record is kept rather than erased, so an invitee who answers later gets 410 for a
  // withdrawn invitation instead of 404. No event is sent.
  invitation->status = "revoked";
  invitation->respondedAt = call.data.now();
  return dataReply(invitationJson(call.data, *invitation));
}

// The member of the path in the share of the album of the path.
ShareMember* memberOf(RouteRequest& call, const SyncAlbumRow& album, AlbumShare*& share, Reply& refusal) {
  const std::string memberId = call.params["member"];
  // Callers have passed managedAlbum, so the caller is the owner, and the caller's own id can only
  // mean the owner.
  if (memberId == std::to_string(call.account->id)) {
    refusal = errorReply(409, "The owner of an album stays its owner.", {}, "owner_fixed");
    return nullptr;
  }
  share = call.data.area<SharingState>().shareOf(call.account->id, album.clientAlbumId);
  if (share != nullptr) {
    for (auto& member : share->members) {
      // Compared as text, so the path needs no number parsing; "abc" or "007" simply matches
      // nobody and ends in 404. The pointer leads into share->members and is good only until that
      // list changes.
      if (std::to_string(member.accountId) == memberId) return &member;
    }
  }
  refusal = errorReply(404, "No such member.");
  return nullptr;
}

Reply removeMember(RouteRequest& call) {
  Reply refusal;
  const SyncAlbumRow* album = managedAlbum(call, refusal);
  if (album == nullptr) return refusal;
  AlbumShare* share = nullptr;
  ShareMember* member = memberOf(call, *album, share, refusal);
  if (member == nullptr) return refusal;
  // A copy, because the erase below destroys or shifts the entry that member points to, while its
  // id is still needed afterwards.
  const ShareMember removed = *member;
  const Json answer = memberJson(call.data, removed.accountId, removed.role, album->clientAlbumId, removed.acceptedAt);
  std::erase(share->members, removed);
  takeAlbumFrom(call.data, removed.accountId, album->clientAlbumId);
  // Reads the title through album before markOwnerRow may write the owner's row again.
  notify(call.data, removed.accountId,
         SharedActivity{"member_removed", call.account->name, album->clientAlbumId, album->title});
  // Follows the erase, so that removing the last member clears the "owner" mark.
  markOwnerRow(call.data, *share);
  return dataReply(answer);
}

Reply changeRole(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  Reply refusal;
  const SyncAlbumRow* album = managedAlbum(call, refusal);
  if (album == nullptr) return refusal;
  FieldErrors errors;
  checkRole(call, errors);
  if (!errors.empty()) return fieldErrors(errors);
  AlbumShare* share = nullptr;
  ShareMember* member = memberOf(call, *album, share, refusal);
  if (member == nullptr) return refusal;
  // Asking for the role the member already has writes nothing and sends no event, but still
  // answers with the member.
  if (member->role != call.text("role")) {
    member->role = call.text("role");
    SyncState& sync = call.data.area<SyncState>();
    SyncLibrary& library = sync.library(member->accountId);
    const auto copy = library.albums.find(album->clientAlbumId);
    // Without a live copy in the member's library only the share changes; the row is not brought
    // back.
    if (copy != library.albums.end() && !copy->second.deletedAt) {
      SyncAlbumRow row = copy->second;
      // These two fields go together as in giveAlbumTo: "collaborator" allows editing media,
      // "viewer" does not.
      row.sharedRole = member->role;
      row.canEditMedia = member->role == "collaborator";
      sync.putAlbum(member->accountId, std::move(row), call.data.now());
    }
    notify(call.data, member->accountId,
           SharedActivity{"role_changed", call.account->name, album->clientAlbumId, album->title, 0, 0, member->role});
  }
  return dataReply(memberJson(call.data, member->accountId, member->role, album->clientAlbumId, member->acceptedAt));
}

}  // namespace

// Access::signedIn only asks for an account; whether the caller owns the album or received the
// invitation is checked in the handlers. The names in braces must match the keys they read from
// call.params.
void registerSharingRoutes(TestService& service) {
  Router& api = service.api();
  api.add("GET", "/shares/invitations", Access::signedIn, listInvitations);
  api.add("POST", "/shares/invitations/{id}/accept", Access::signedIn, accept);
  api.add("POST", "/shares/invitations/{id}/decline", Access::signedIn, decline);
  api.add("GET", "/shares/albums/{album}", Access::signedIn, access);
  api.add("POST", "/shares/albums/{album}/invitations", Access::signedIn, invite);
  api.add("POST", "/shares/albums/{album}/invitations/{invitation}/resend", Access::signedIn, resend);
  api.add("DELETE", "/shares/albums/{album}/invitations/{invitation}", Access::signedIn, revoke);
  api.add("DELETE", "/shares/albums/{album}/members/{member}", Access::signedIn, removeMember);
  api.add("PUT", "/shares/albums/{album}/members/{member}", Access::signedIn, changeRole);
}

}  // namespace lumarex::test_service
