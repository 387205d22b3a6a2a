#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/album_share_role.hpp"

// The records of album sharing as the service sends them: who joined an
// album, the invitations sent for it or received, and who can see it. They
// are read strictly: a key of the wrong kind (or a list element that is not
// an object) throws RecordTypeError and nothing of the answer is kept; a
// missing key or a null takes the default.
namespace lumarex {

// The role of a record: "owner", "collaborator" or "viewer" exactly; any
// other name, or none, reads as viewer.
AlbumShareRole shareRoleOrViewer(const nlohmann::ordered_json& map, const char* record);

// One person who joined a shared album.
struct AlbumShareMember {
  std::string memberId;
  std::string name = "Lumarex user";
  std::string email;
  AlbumShareRole role = AlbumShareRole::viewer;

  static AlbumShareMember fromJson(const nlohmann::ordered_json& map);
  bool operator==(const AlbumShareMember&) const = default;
};

// One invitation: sent for an album, or received by the signed-in user.
struct AlbumShareInvitation {
  std::string invitationId;
  std::string albumTitle = "Album";
  std::string inviteeEmail;
  AlbumShareRole role = AlbumShareRole::viewer;
  std::string inviterName = "Lumarex";

  static AlbumShareInvitation fromJson(const nlohmann::ordered_json& map);
  bool operator==(const AlbumShareInvitation&) const = default;
};

// Who can see one album: its members and the invitations still waiting.
struct AlbumShareAccess {
  std::vector<AlbumShareMember> members;
  std::vector<AlbumShareInvitation> pendingInvitations;

  static AlbumShareAccess fromJson(const nlohmann::ordered_json& map);
  bool operator==(const AlbumShareAccess&) const = default;
};

namespace share_fields {

// The list under `key` read element by element with `read`; empty when the
// key is missing or null. RecordTypeError when it is not a list or one of
// its elements is not an object.
template <typename Read>
auto objectList(const nlohmann::ordered_json& map, const char* record, const char* key, Read read)
    -> std::vector<decltype(read(map))>;

// The object that `data` must be; RecordTypeError otherwise.
const nlohmann::ordered_json& requiredObject(const nlohmann::ordered_json& value, const char* record);
// Throws RecordTypeError unless `value` is a list whose elements are all
// objects (null counts as the empty list).
void checkObjectList(const nlohmann::ordered_json* value, const char* record, const char* key);

}  // namespace share_fields

template <typename Read>
auto share_fields::objectList(const nlohmann::ordered_json& map, const char* record, const char* key, Read read)
    -> std::vector<decltype(read(map))> {
  std::vector<decltype(read(map))> out;
  const auto it = map.find(key);
  const nlohmann::ordered_json* value = it == map.end() ? nullptr : &*it;
  checkObjectList(value, record, key);
  if (value == nullptr || value->is_null()) return out;
  out.reserve(value->size());
  for (const auto& element : *value) out.push_back(read(element));
  return out;
}

}  // namespace lumarex
