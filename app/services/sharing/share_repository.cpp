/*
 * Makes the account-to-account sharing calls: invitations, album access and members. The methods
 * share one path: build the address, await one request with the caller's token, and decode "data"
 * from the answer. They differ in how strict they are about it: calls answering an invitation or a
 * member require it, the access call accepts its absence, and the list of pending invitations is
 * then empty.
 */
#include "services/sharing/share_repository.hpp"

#include "services/api/api.hpp"
#include "services/sharing/share_answers.hpp"

namespace lumarex {

namespace {

using Json = ApiClient::Json;
// Passed along as the record name for error texts, as in "AlbumShareInvitation answer has no
// "data"".
constexpr const char* kInvitation = "AlbumShareInvitation";
constexpr const char* kMember = "AlbumShareMember";

// Used for both inviting and changing a role, so the two requests spell a role the same way.
std::string roleName(AlbumShareRole role) {
  return std::string(AlbumShareRoleStorage::storageName(role));
}

}  // namespace

Task<std::vector<AlbumShareInvitation>> ShareRepository::fetchPendingInvitations(std::string token) {
  const Json answer = co_await client_.get(client_.uri("/shares/invitations"), std::move(token));
  co_return share_answers::list<AlbumShareInvitation>(answer, kInvitation);
}

// The record is required, so an answer without "data" throws RecordTypeError. By then the request
// has been answered, so that exception does not show that the invitation was left unaccepted.
Task<AlbumShareInvitation> ShareRepository::acceptInvitation(std::string invitationId, std::string token) {
  const std::string url = client_.uri(Api::shareInvitationAccept(invitationId));
  const Json answer = co_await client_.post(url, std::nullopt, std::move(token));
  co_return share_answers::required<AlbumShareInvitation>(answer, kInvitation);
}

// Same steps as accepting; only the address differs, and the POST has no body here either.
Task<AlbumShareInvitation> ShareRepository::declineInvitation(std::string invitationId, std::string token) {
  const std::string url = client_.uri(Api::shareInvitationDecline(invitationId));
  const Json answer = co_await client_.post(url, std::nullopt, std::move(token));
  co_return share_answers::required<AlbumShareInvitation>(answer, kInvitation);
}

Task<AlbumShareAccess> ShareRepository::fetchAlbumAccess(std::string clientAlbumId, std::string token) {
  const std::string url = client_.uri(Api::shareAlbumAccess(clientAlbumId));
  const Json answer = co_await client_.get(url, std::move(token));
  // Unlike the invitation calls, missing "data" is no error here: the access record is decoded
  // from an empty object.
  co_return share_answers::orEmpty<AlbumShareAccess>(answer, "AlbumShareAccess");
}

Task<AlbumShareInvitation> ShareRepository::inviteAlbum(std::string clientAlbumId, std::string email,
                                                        AlbumShareRole role, std::string token) {
  // The album goes into the address, while the e-mail and role travel in the body.
  const std::string url = client_.uri(Api::shareAlbumInvitations(clientAlbumId));
  Json body = Json::object();
  body["email"] = std::move(email);
  body["role"] = roleName(role);
  const Json answer = co_await client_.post(url, std::move(body), std::move(token));
  co_return share_answers::required<AlbumShareInvitation>(answer, kInvitation);
}

Task<AlbumShareInvitation> ShareRepository::resendInvitation(std::string clientAlbumId, std::string invitationId,
                                                             std::string token) {
  // Both ids are plain strings, so swapping them would compile and address the wrong thing; the
  // album comes first here and in the calls below.
  const std::string url = client_.uri(Api::shareAlbumInvitationResend(clientAlbumId, invitationId));
  const Json answer = co_await client_.post(url, std::nullopt, std::move(token));
  co_return share_answers::required<AlbumShareInvitation>(answer, kInvitation);
}

Task<AlbumShareInvitation> ShareRepository::revokeInvitation(std::string clientAlbumId, std::string invitationId,
                                                             std::string token) {
  const std::string url = client_.uri(Api::shareAlbumInvitationRevoke(clientAlbumId, invitationId));
  const Json answer = co_await client_.del(url, std::move(token));
  // This DELETE must answer with the invitation record; an answer without "data" throws, whereas
  // `AlbumShareLinkRepository::revokeLink` ignores the body.
  co_return share_answers::required<AlbumShareInvitation>(answer, kInvitation);
}

Task<AlbumShareMember> ShareRepository::removeMember(std::string clientAlbumId, std::string memberId,
                                                     std::string token) {
  const std::string url = client_.uri(Api::shareAlbumMemberRemove(clientAlbumId, memberId));
  const Json answer = co_await client_.del(url, std::move(token));
  // The returned member comes from the server's answer to the removal, not from anything held
  // here.
  co_return share_answers::required<AlbumShareMember>(answer, kMember);
}

Task<AlbumShareMember> ShareRepository::updateMemberRole(std::string clientAlbumId, std::string memberId,
                                                         AlbumShareRole role, std::string token) {
  // The same address as in `removeMember`, with PUT instead of DELETE telling the two apart. A
  // change to that path helper therefore affects both calls.
  const std::string url = client_.uri(Api::shareAlbumMemberRemove(clientAlbumId, memberId));
  Json body = Json::object();
  body["role"] = roleName(role);
  const Json answer = co_await client_.put(url, std::move(body), std::move(token));
  co_return share_answers::required<AlbumShareMember>(answer, kMember);
}

}  // namespace lumarex
