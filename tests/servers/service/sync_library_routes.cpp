// Album writes and deletions, media moves and deletions, and the queue of
// objects to delete from the user's own storage.
#include <httplib.h>

#include <regex>

#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

// regex_match must cover the whole id, so "trip/1", an empty string and 121 letters all fail. The
// pattern is static because building a regex is costly.
bool safeSyncId(const std::string& id) {
  static const std::regex pattern("[A-Za-z0-9_-]{1,120}");
  return std::regex_match(id, pattern);
}

Reply unsafeId(const std::string& field) {
  return fieldError(field, "The id must be 1 to 120 letters, digits, - or _.");
}

// Drops an item's bytes: a file of the blob folder goes at once, an object
// on the user's own storage joins the queue the device works off.
void forgetBytes(TestService& service, SyncLibrary& library, SyncMediaRow& row) {
  // A row with a blob file never joins the queue, even if it also has an objectKey. Clearing the
  // name in the caller's row stops it from pointing at a removed file, and a file that is already
  // gone raises no error.
  if (!row.blobFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(service.blobDir() / row.blobFile, ignored);
    row.blobFile.clear();
  } else if (!row.objectKey.empty() && library.storage.ownStorage) {
    // Entries are filed under the location in use now, or under "" when none is set. If the
    // storage changes later, they stay with the location that holds the objects.
    library.storageDeletions[library.storage.locationId.value_or("")].push_back(
        StorageDeletion{library.nextDeletionId++, row.objectKey});
  }
}

// All fields are checked before anything is stored, and the reply lists every problem found, with
// the first one as its message. The steps after that rely on clientTime being set and the title
// being a string.
Reply putAlbum(RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  SyncLibrary& library = sync.library(call.account->id);
  const Json& body = call.body;
  FieldErrors errors;
  const std::string id = call.text("clientAlbumId");
  if (!safeSyncId(id)) errors.push_back({"clientAlbumId", {"The id must be 1 to 120 letters, digits, - or _."}});
  if (!body.contains("title") || !body["title"].is_string()) errors.push_back({"title", {"The title is required."}});
  for (const char* flag : {"isPinned", "isFavorite"}) {
    if (body.contains(flag) && !body[flag].is_boolean()) errors.push_back({flag, {"Must be true or false."}});
  }
  const auto clientTime = parseIsoUtc(call.text("clientUpdatedAt"));
  if (!clientTime) errors.push_back({"clientUpdatedAt", {"Not an ISO-8601 time."}});
  if (!errors.empty()) return errorReply(422, errors.front().second.front(), errors);

  const auto existing = library.albums.find(id);
  const bool live = existing != library.albums.end() && !existing->second.deletedAt;
  // Last writer wins on the client's time: an older write gets the
  // service's values back unchanged.
  if (live && existing->second.clientUpdatedAt && *clientTime < *existing->second.clientUpdatedAt) {
    return dataReply(albumRowJson(existing->second));
  }
  // Writing to a deleted album starts from an empty row, so the old role, flags and camera marker
  // do not return with it.
  SyncAlbumRow row = live ? existing->second : SyncAlbumRow{};
  row.clientAlbumId = id;
  row.deletedAt.reset();
  row.title = body["title"].get<std::string>();
  // Flags left out of the request become false rather than keeping their stored value, so a client
  // has to send both each time.
  row.isPinned = body.value("isPinned", false);
  row.isFavorite = body.value("isFavorite", false);
  row.clientUpdatedAt = clientTime;
  // One album per account carries the camera marker; a claim on another
  // album while one holds it is not granted.
  if (body.value("deviceFolder", Json()) == "camera" && !row.cameraMarker) {
    // Deleted albums do not hold the marker, so it can be claimed again once its album is gone. A
    // refused claim is not an error: the album is saved, and the returned row shows the client
    // that it has no marker.
    const bool taken = std::any_of(library.albums.begin(), library.albums.end(), [&](const auto& entry) {
      return entry.first != id && entry.second.cameraMarker && !entry.second.deletedAt;
    });
    row.cameraMarker = !taken && !row.viewOnly();
  }
  // This is worked out before putAlbum because existing refers to the stored row, which would then
  // already carry the new title. A new or revived album does not count as renamed.
  const bool renamed = live && existing->second.title != row.title;
  const SyncAlbumRow& stored = sync.putAlbum(call.account->id, std::move(row), call.data.now());
  if (renamed) shareAlbumRename(call.data, call.account->id, stored.clientAlbumId, stored.title);
  return dataReply(albumRowJson(stored));
}

Reply deleteAlbum(TestService& service, RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  SyncLibrary& library = sync.library(call.account->id);
  const std::string id = call.params["id"];
  if (!safeSyncId(id)) return unsafeId("clientAlbumId");
  const auto found = library.albums.find(id);
  if (found == library.albums.end() || found->second.deletedAt) return notFound();
  // An album without a role is the account's own. For a shared one the owner role is required; the
  // right to edit media is not enough.
  if (found->second.sharedRole && *found->second.sharedRole != "owner") {
    return errorReply(403, "Only the owner may delete a shared album.", {}, "album_view_only");
  }
  // The bytes are dropped while the row is at hand, then the row becomes a tombstone. The loop
  // needs deleteMedia to leave the entry in the map. Items without an album never equal the id, so
  // they are passed over.
  for (auto& [mediaId, row] : library.media) {
    if (row.deletedAt || row.clientAlbumId != id) continue;
    forgetBytes(service, library, row);
    sync.deleteMedia(call.account->id, mediaId, call.data.now());
  }
  sync.deleteAlbum(call.account->id, id, call.data.now());
  // This comes after the owner's own rows are done: it removes the album from the members'
  // libraries and revokes invitations still pending.
  endShareOfDeletedAlbum(call.data, call.account->id, id);
  return dataReply(Json::object());
}

Reply deleteMedia(TestService& service, RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  SyncLibrary& library = sync.library(call.account->id);
  const std::string id = call.params["id"];
  if (!safeSyncId(id)) return unsafeId("clientMediaId");
  const auto found = library.media.find(id);
  if (found == library.media.end() || found->second.deletedAt) return notFound();
  // An item without an album looks up "", and the view-only check applies just when an album row
  // is found.
  const auto album = library.albums.find(found->second.clientAlbumId.value_or(""));
  if (album != library.albums.end() && album->second.viewOnly()) {
    return errorReply(403, "You may only view this album.", {}, "album_view_only");
  }
  forgetBytes(service, library, found->second);
  sync.deleteMedia(call.account->id, id, call.data.now());
  // The row is read again after its deletion, because the other participants' events need its
  // album and media kind; the entry must therefore still be in the map.
  shareMediaDeletion(call.data, call.account->id, found->second);
  return dataReply(Json::object());
}

// The whole list is checked before the first move, so one malformed entry refuses the request with
// nothing changed. After that each move gets its own verdict, and one that fails does not stop or
// undo the others.
Reply moveMedia(RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  if (sync.moveEndpoint == MoveEndpoint::notFound) return notFound();
  if (sync.moveEndpoint == MoveEndpoint::methodNotAllowed) return errorReply(405, "Method not allowed.");
  SyncLibrary& library = sync.library(call.account->id);
  const auto moves = call.body.find("moves");
  if (moves == call.body.end() || !moves->is_array()) return fieldError("moves", "A list of moves is required.");
  for (const auto& move : *moves) {
    if (!move.is_object() || !move.value("clientMediaId", Json()).is_string() ||
        !move.value("clientAlbumId", Json()).is_string() || !safeSyncId(move["clientMediaId"]) ||
        !safeSyncId(move["clientAlbumId"])) {
      return fieldError("moves", "Every move needs a safe clientMediaId and clientAlbumId.");
    }
  }
  // Deleted albums count as missing, both as a target and as the place an item comes from.
  const auto usable = [&](const std::string& albumId) -> const SyncAlbumRow* {
    const auto found = library.albums.find(albumId);
    return found == library.albums.end() || found->second.deletedAt ? nullptr : &found->second;
  };
  Json verdicts = Json::array();
  for (const auto& move : *moves) {
    const std::string mediaId = move["clientMediaId"];
    const std::string target = move["clientAlbumId"];
    Json verdict = Json::object();
    verdict["clientMediaId"] = mediaId;
    const auto item = library.media.find(mediaId);
    std::string status = "moved";
    if (item == library.media.end() || item->second.deletedAt) {
      status = "not_found";
    } else if (usable(target) == nullptr) {
      status = "album_not_found";
    } else {
      const SyncAlbumRow* from = usable(item->second.clientAlbumId.value_or(""));
      // In an album shared with the account, items that other members added may not be moved out,
      // even by a collaborator who can edit. View-only albums block moves in both directions. An
      // item whose old album is gone is judged by its target alone.
      const bool foreignItem =
          from != nullptr && from->sharedRole && *from->sharedRole != "owner" && item->second.addedByOtherMember;
      if (foreignItem || (from != nullptr && from->viewOnly()) || usable(target)->viewOnly()) status = "forbidden";
    }
    // An item already in the target album is reported as "moved" without a write, so repeating a
    // request does not touch the row again.
    if (status == "moved" && item->second.clientAlbumId != target) {
      SyncMediaRow row = item->second;
      row.clientAlbumId = target;
      sync.putMedia(call.account->id, std::move(row), call.data.now());
    }
    verdict["status"] = status;
    const bool known = item != library.media.end();
    // item is read after putMedia so that the verdict carries the new time and album. Refused
    // moves also return the item's current row, deleted or not; an unknown id gives null for both.
    verdict["updatedAt"] = known ? Json(isoUtc(item->second.updatedAt)) : Json(nullptr);
    verdict["data"] = known ? mediaRowJson(item->second) : Json(nullptr);
    verdicts.push_back(verdict);
  }
  Json body = Json::object();
  body["moves"] = verdicts;
  return Reply{200, "application/json", body.dump(), {}};
}

// The queue of the location the device names; a location the account's
// storage does not use is refused as on upload.
std::vector<StorageDeletion>* deletionQueue(SyncLibrary& library, const std::string& locationId, Reply& refusal) {
  const std::string current = library.storage.locationId.value_or("");
  if (!library.storage.ownStorage) {
    refusal = errorReply(409, "The account keeps its media on the service's storage.");
    return nullptr;
  }
  if (!locationId.empty() && locationId != current) {
    Json body = Json::object();
    body["message"] = "The storage location does not match the account's storage.";
    body["errors"] = Json::object();
    body["code"] = nullptr;
    body["reason"] = "storage_location_mismatch";
    refusal = Reply{409, "application/json", body.dump(), {}};
    return nullptr;
  }
  // Indexing creates an empty queue on first use, so a location with nothing to delete gives an
  // empty list rather than a refusal.
  return &library.storageDeletions[current];
}

Reply storageDeletions(RouteRequest& call) {
  SyncLibrary& library = call.data.area<SyncState>().library(call.account->id);
  Reply refusal;
  const auto* queue = deletionQueue(library, call.http.get_param_value("locationId"), refusal);
  if (queue == nullptr) return refusal;
  Json list = Json::array();
  // Listing does not remove anything: entries are handed out again on each call until the device
  // confirms their ids.
  for (const auto& entry : *queue) {
    Json item = Json::object();
    item["id"] = entry.id;
    item["objectKey"] = entry.objectKey;
    list.push_back(item);
  }
  Json body = Json::object();
  body["deletions"] = list;
  return Reply{200, "application/json", body.dump(), {}};
}

Reply completeStorageDeletions(RouteRequest& call) {
  SyncLibrary& library = call.data.area<SyncState>().library(call.account->id);
  const auto ids = call.body.find("ids");
  // The ids are checked to be integers before get() converts them below. An empty list passes and
  // removes nothing.
  if (ids == call.body.end() || !ids->is_array() ||
      !std::all_of(ids->begin(), ids->end(), [](const Json& id) { return id.is_number_integer(); })) {
    return fieldError("ids", "A list of deletion ids is required.");
  }
  Reply refusal;
  auto* queue = deletionQueue(library, call.text("locationId"), refusal);
  if (queue == nullptr) return refusal;
  // Ids that are not in the queue are ignored, so a device may repeat its confirmation. With 4, 5
  // and 6 queued, sending [5, 9] leaves 4 and 6.
  std::erase_if(*queue, [&](const StorageDeletion& entry) {
    return std::any_of(ids->begin(), ids->end(), [&](const Json& id) { return id.get<std::int64_t>() == entry.id; });
  });
  return dataReply(Json::object());
}

}  // namespace

// Every route here needs a signed-in account, and the handlers use call.account without a null
// check. The two deletions capture the service because forgetBytes needs its blob folder.
void registerSyncLibraryRoutes(TestService& service) {
  Router& api = service.api();
  api.add("PUT", "/sync/albums", Access::signedIn, putAlbum);
  api.add("DELETE", "/sync/albums/{id}", Access::signedIn,
          [&service](RouteRequest& call) { return deleteAlbum(service, call); });
  api.add("DELETE", "/sync/media/{id}", Access::signedIn,
          [&service](RouteRequest& call) { return deleteMedia(service, call); });
  api.add("POST", "/sync/media/move", Access::signedIn, moveMedia);
  api.add("GET", "/sync/storage-deletions", Access::signedIn, storageDeletions);
  api.add("POST", "/sync/storage-deletions/complete", Access::signedIn, completeStorageDeletions);
}

}  // namespace lumarex::test_service
