/*
 * Turns sharing answers into members, invitations and the access record that holds both. Each
 * record reader checks for an object first, fills a local record over its defaults, then checks
 * the keys it does not keep, so an error at any step leaves the caller with no record. The access
 * record reads its lists through objectList, which passes each element to the member or invitation
 * reader.
 */
#include "models/sharing/share_records.hpp"

#include "models/account/answer_fields.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {

namespace {

using Json = nlohmann::ordered_json;

// Keys the answers carry that no screen keeps: their kind is still checked.
void checkTexts(const Json& map, const char* record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) (void)answer_fields::text(map, record, key);
}

}  // namespace

// The fallback covers names only: a role that is a number, say, throws instead of reading as
// viewer.
AlbumShareRole shareRoleOrViewer(const Json& map, const char* record) {
  const auto name = answer_fields::text(map, record, "role");
  return AlbumShareRoleStorage::fromStorage(name).value_or(AlbumShareRole::viewer);
}

const Json& share_fields::requiredObject(const Json& value, const char* record) {
  if (!value.is_object()) throw RecordTypeError(std::string(record) + " is not an object");
  return value;
}

// objectList calls this before it reads the first element, so a list whose last element is not an
// object fails before an earlier one is parsed. A null pointer stands for a missing key.
void share_fields::checkObjectList(const Json* value, const char* record, const char* key) {
  if (value == nullptr || value->is_null()) return;
  if (!value->is_array()) throw RecordTypeError(std::string(record) + " value \"" + key + "\" is not a list");
  for (const auto& element : *value) {
    if (!element.is_object())
      throw RecordTypeError(std::string(record) + " value \"" + key + "\" holds an element that is not an object");
  }
}

AlbumShareMember AlbumShareMember::fromJson(const Json& map) {
  constexpr const char* kRecord = "AlbumShareMember";
  share_fields::requiredObject(map, kRecord);
  AlbumShareMember member;
  member.memberId = answer_fields::requiredText(map, kRecord, "memberId");
  // Only an absent name keeps the default "Lumarex user"; an empty text replaces it.
  if (auto name = answer_fields::text(map, kRecord, "name")) member.name = std::move(*name);
  if (auto email = answer_fields::text(map, kRecord, "email")) member.email = std::move(*email);
  member.role = shareRoleOrViewer(map, kRecord);
  checkTexts(map, kRecord, {"albumClientAlbumId", "acceptedAt"});
  return member;
}

AlbumShareInvitation AlbumShareInvitation::fromJson(const Json& map) {
  constexpr const char* kRecord = "AlbumShareInvitation";
  share_fields::requiredObject(map, kRecord);
  AlbumShareInvitation invitation;
  invitation.invitationId = answer_fields::requiredText(map, kRecord, "invitationId");
  if (auto title = answer_fields::text(map, kRecord, "albumTitle")) invitation.albumTitle = std::move(*title);
  if (auto email = answer_fields::text(map, kRecord, "inviteeEmail")) invitation.inviteeEmail = std::move(*email);
  invitation.role = shareRoleOrViewer(map, kRecord);
  if (auto inviter = answer_fields::text(map, kRecord, "inviterName")) invitation.inviterName = std::move(*inviter);
  // The times are checked as texts and not parsed, so a malformed date is no error here.
  checkTexts(map, kRecord,
             {"status", "inviterEmail", "acceptedAlbumClientAlbumId", "createdAt", "expiresAt", "respondedAt"});
  return invitation;
}

AlbumShareAccess AlbumShareAccess::fromJson(const Json& map) {
  constexpr const char* kRecord = "AlbumShareAccess";
  share_fields::requiredObject(map, kRecord);
  AlbumShareAccess access;
  access.members = share_fields::objectList(map, kRecord, "members", AlbumShareMember::fromJson);
  access.pendingInvitations =
      share_fields::objectList(map, kRecord, "pendingInvitations", AlbumShareInvitation::fromJson);
  checkTexts(map, kRecord, {"albumTitle"});
  return access;
}

}  // namespace lumarex
