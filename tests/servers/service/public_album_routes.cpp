// Public links of albums: made, listed, revoked and unlocked by the album's
// owner; probed and opened by anyone who has the token.
#include <httplib.h>

#include <fstream>
#include <regex>

#include "service/public_album_state.hpp"
#include "service/request_checks.hpp"
#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

// Larger than the 20 MB the app takes for one preview.
constexpr std::uint64_t kOversizedBytes = 20 * 1024 * 1024 + 1;

}  // namespace

void PublicLinkState::reset() {
  links.clear();
  nextId = 1;
  lockoutAttempts = 5;
  previewUrlLifetime = std::chrono::hours(2);
  previewOverrides.clear();
}

// Finds revoked and expired links too; `visitedLink` applies `active` afterwards. The pointer
// leads into the map's own node, so it outlives later inserts but not `reset`.
PublicLink* PublicLinkState::byToken(const std::string& token) {
  for (auto& [id, link] : links) {
    if (sameSecret(link.token, token)) return &link;
  }
  return nullptr;
}

// The override is keyed by owner and media id and read by `itemJson` each time an album is opened.
// Nothing here checks that the item exists, and a second call for the same item replaces the first
// entry.
void standInPreview(ServiceData& data, const std::filesystem::path& blobDir, const std::string& origin,
                    std::int64_t ownerId, const std::string& clientMediaId, std::optional<PreviewStandIn> kind,
                    const std::string& url) {
  auto& overrides = data.area<PublicLinkState>().previewOverrides;
  if (!kind) {
    overrides.erase({ownerId, clientMediaId});
    return;
  }
  PreviewOverride stand{*kind, {}, url};
  if (*kind == PreviewStandIn::otherScheme) {
    if (stand.url.empty()) stand.url = "http" + origin.substr(origin.find(':')) + "/blob/" + clientMediaId;
  } else {
    stand.blobFile = "stand-in-" + randomAlphanumeric(16, true) + ".blob";
    const auto file = blobDir / stand.blobFile;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "This is not an image.\n";
    // Closing flushes the buffer, so a write that fails only then still shows in the check below.
    out.close();
    if (!out) throw std::runtime_error("the stand-in bytes could not be written");
    // Growing the file pads it with zero bytes: the 22 bytes of text stay in front and the size
    // becomes 20,971,521.
    if (*kind == PreviewStandIn::oversized) std::filesystem::resize_file(file, kOversizedBytes);
  }
  // Recorded last, so a failed write throws with any earlier override still in place.
  overrides[{ownerId, clientMediaId}] = stand;
}

namespace {

// Must agree with the `{32}` in `visitedLink`; with another length every new link would be
// answered as unavailable.
constexpr std::size_t kTokenLength = 32;

Json timeOrNull(const std::optional<TimePoint>& at) {
  return at ? Json(isoUtc(*at)) : Json(nullptr);
}

// A row marked as deleted counts as missing, so callers need only test for null.
const SyncAlbumRow* liveAlbum(ServiceData& data, std::int64_t ownerId, const std::string& clientAlbumId) {
  const SyncLibrary& library = data.area<SyncState>().library(ownerId);
  const auto found = library.albums.find(clientAlbumId);
  return found == library.albums.end() || found->second.deletedAt ? nullptr : &found->second;
}

// Open to visitors: not revoked, not expired, its album still there.
bool active(ServiceData& data, const PublicLink& link) {
  // The expiry moment itself is already closed: a link that expires at 12:00:00 is open at
  // 11:59:59 and not at 12:00:00.
  return !link.revokedAt && (!link.expiresAt || data.now() < *link.expiresAt) &&
         liveAlbum(data, link.ownerId, link.clientAlbumId) != nullptr;
}

// `active` is worked out afresh for each answer, as time or a deleted album can close a link
// without any change to its record. The password shows only as a yes or no, and the title is null
// once the album is gone.
Json linkJson(ServiceData& data, const PublicLink& link) {
  const SyncAlbumRow* album = liveAlbum(data, link.ownerId, link.clientAlbumId);
  Json json = Json::object();
  json["id"] = link.id;
  json["token"] = link.token;
  json["active"] = active(data, link);
  json["clientAlbumId"] = link.clientAlbumId;
  json["albumTitle"] = album == nullptr ? Json(nullptr) : Json(album->title);
  json["requiresPassword"] = link.password.has_value();
  json["allowDownloads"] = link.allowDownloads;
  json["expiresAt"] = timeOrNull(link.expiresAt);
  json["viewCount"] = link.viewCount;
  json["createdAt"] = isoUtc(link.createdAt);
  json["revokedAt"] = timeOrNull(link.revokedAt);
  json["lastViewedAt"] = timeOrNull(link.lastViewedAt);
  json["passwordLocked"] = link.passwordLocked;
  json["failedPasswordAttempts"] = link.failedPasswordAttempts;
  return json;
}

// The caller's own album that a link is for: 404 for one it does not have,
// 403 for one it only joined.
const SyncAlbumRow* ownedAlbum(RouteRequest& call, const std::string& clientAlbumId, Reply& refusal) {
  // An id of the wrong form skips the lookup and gets the same 404 as an unknown one.
  const SyncAlbumRow* album =
      safeSyncId(clientAlbumId) ? liveAlbum(call.data, call.account->id, clientAlbumId) : nullptr;
  if (album == nullptr) {
    refusal = errorReply(404, "No such album.");
  } else if (album->sharedRole && *album->sharedRole != "owner") {
    refusal = errorReply(403, "Only the album's owner may manage its public links.", {}, "share_forbidden");
    // Callers look at `refusal` only when the pointer is null, so a joined album must be turned
    // into null here.
    album = nullptr;
  }
  return album;
}

Reply listLinks(RouteRequest& call) {
  const std::string clientAlbumId = call.http.get_param_value("clientAlbumId");
  if (clientAlbumId.empty()) return fieldError("clientAlbumId", "The album id is required.");
  Reply refusal;
  if (ownedAlbum(call, clientAlbumId, refusal) == nullptr) return refusal;
  Json list = Json::array();
  // The map is ordered by id and ids are handed out upwards, so the oldest link comes first.
  // Revoked and expired links are listed as well.
  for (const auto& [id, link] : call.data.area<PublicLinkState>().links) {
    if (link.ownerId == call.account->id && link.clientAlbumId == clientAlbumId) {
      list.push_back(linkJson(call.data, link));
    }
  }
  return dataReply(list);
}

// Field errors are gathered first and answered together; album ownership and the storage check
// follow one at a time. An id is used up only after all of them pass, so a refused request leaves
// no trace in the state.
Reply createLink(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  FieldErrors errors;
  if (!call.has("clientAlbumId") || wrongText(call, "clientAlbumId")) {
    errors.push_back({"clientAlbumId", {"The album id is required."}});
  }
  if (wrongText(call, "password")) {
    errors.push_back({"password", {"The password must be a text."}});
  } else if (call.has("password") && call.text("password").empty()) {
    errors.push_back({"password", {"The password must not be empty."}});
  }
  std::optional<TimePoint> expiresAt;
  if (call.has("expiresAt")) {
    // A wrong type and an unreadable time both end as an empty optional and so share one error.
    expiresAt = wrongText(call, "expiresAt") ? std::nullopt : parseIsoUtc(call.text("expiresAt"));
    if (!expiresAt) {
      errors.push_back({"expiresAt", {"Not an ISO-8601 time."}});
    } else if (*expiresAt <= call.data.now()) {
      errors.push_back({"expiresAt", {"The expiry must lie in the future."}});
    }
  }
  if (wrongBool(call, "allowDownloads")) {
    errors.push_back({"allowDownloads", {"Must be true or false."}});
  } else if (call.body.value("allowDownloads", Json(false)) == true) {
    errors.push_back({"allowDownloads", {"Public links never allow downloads."}});
  }
  // `fieldErrors` reads the first entry, so it may only be called with a list that is not empty.
  if (!errors.empty()) return fieldErrors(errors);
  Reply refusal;
  const SyncAlbumRow* album = ownedAlbum(call, call.text("clientAlbumId"), refusal);
  if (album == nullptr) return refusal;
  if (auto refused = sharingRefusedByStorage(call.data, call.account->id)) return *refused;
  PublicLinkState& links = call.data.area<PublicLinkState>();
  PublicLink link;
  link.id = links.nextId++;
  link.token = randomAlphanumeric(kTokenLength);
  link.ownerId = call.account->id;
  link.clientAlbumId = album->clientAlbumId;
  // `has` is false for null, so a null password makes an open link, while an empty text was
  // refused above.
  if (call.has("password")) link.password = hashPassword(call.text("password"));
  link.expiresAt = expiresAt;
  link.createdAt = wholeSeconds(call.data.now());
  const PublicLink& stored = links.links[link.id] = link;
  return dataReply(linkJson(call.data, stored), 201);
}

// The caller's link of the path; none for an id that is not one of them.
PublicLink* ownLink(RouteRequest& call) {
  const std::string id = call.params["id"];
  // Eighteen digits at most always fit the 64-bit result of `std::stoll`, which would throw on a
  // larger number. A sign is refused too, since only digits pass.
  if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  auto& links = call.data.area<PublicLinkState>().links;
  const auto found = links.find(std::stoll(id));
  // Another account's link looks the same as one that does not exist.
  return found == links.end() || found->second.ownerId != call.account->id ? nullptr : &found->second;
}

Reply revokeLink(RouteRequest& call) {
  PublicLink* link = ownLink(call);
  if (link == nullptr) return errorReply(404, "No such link.");
  // A repeated revoke succeeds and keeps the first time.
  if (!link->revokedAt) link->revokedAt = wholeSeconds(call.data.now());
  return dataReply(linkJson(call.data, *link));
}

Reply unlockLink(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  PublicLink* link = ownLink(call);
  if (link == nullptr) return errorReply(404, "No such link.");
  // The count has to go back along with the flag: left at 5 with a limit of 5, the next wrong
  // password would lock the link again at once.
  link->failedPasswordAttempts = 0;
  link->passwordLocked = false;
  return dataReply(linkJson(call.data, *link));
}

// One answer for a malformed or unknown token, a revoked or expired link and a deleted album, so
// the cause does not show.
Reply unavailable() {
  return errorReply(404, "This link is no longer available.", {}, "link_unavailable");
}

Reply locked() {
  return errorReply(429, "Too many wrong passwords. Ask the album's owner to unlock the link.", {}, "password_locked");
}

// The link of a token, for visitors; they never learn why one is not open.
// Authorization is not read here: these routes serve anyone with the token.
PublicLink* visitedLink(RouteRequest& call) {
  static const std::regex tokenForm("[A-Za-z0-9]{32}");
  const std::string token = call.params["token"];
  if (!std::regex_match(token, tokenForm)) return nullptr;
  PublicLink* link = call.data.area<PublicLinkState>().byToken(token);
  return link == nullptr || !active(call.data, *link) ? nullptr : link;
}

// Tells a visitor whether to ask for a password; it counts no view and leaves the link unchanged.
Reply probe(RouteRequest& call) {
  PublicLink* link = visitedLink(call);
  if (link == nullptr) return unavailable();
  if (link->passwordLocked) return locked();
  // Not null here: `visitedLink` has just found the album live, and the dispatcher holds the
  // state's lock throughout the handler.
  const SyncAlbumRow* album = liveAlbum(call.data, link->ownerId, link->clientAlbumId);
  Json data = Json::object();
  data["albumTitle"] = album->title;
  data["requiresPassword"] = link->password.has_value();
  return dataReply(data);
}

// An override wins over the item's own bytes, even for a row that has none. Without either, both
// addresses are null but the item is still listed.
Json itemJson(RouteRequest& call, const PublicLink& link, const SyncMediaRow& row, TimePoint expires) {
  const SyncState& sync = call.data.area<SyncState>();
  const PublicLinkState& links = call.data.area<PublicLinkState>();
  std::optional<std::string> url;
  const std::int64_t ownerId = link.ownerId;
  const auto stand = links.previewOverrides.find({ownerId, row.clientMediaId});
  if (stand != links.previewOverrides.end()) {
    url = stand->second.kind == PreviewStandIn::otherScheme
              ? stand->second.url
              : sync.signedBlobUrl(call.origin, "GET", stand->second.blobFile, expires);
  } else if (!row.blobFile.empty()) {
    url = sync.signedBlobUrl(call.origin, "GET", row.blobFile, expires);
  }
  Json item = Json::object();
  item["id"] = row.clientMediaId;
  item["fileName"] = row.originalFilename;
  item["mediaKind"] = row.mediaKind == "video" ? "video" : "image";
  item["previewUrl"] = url ? Json(*url) : Json(nullptr);
  item["thumbnailUrl"] = url ? Json(*url) : Json(nullptr);
  return item;
}

// The order matters: the lock is checked before the password, so even the right one is refused
// while the link is locked, and a view is counted only once the password has passed.
Reply open(RouteRequest& call) {
  if (auto refusal = malformedBody(call)) return *refusal;
  if (wrongText(call, "password")) return fieldError("password", "The password must be a text.");
  PublicLink* link = visitedLink(call);
  if (link == nullptr) return unavailable();
  PublicLinkState& links = call.data.area<PublicLinkState>();
  if (link->passwordLocked) return locked();
  if (link->password) {
    // A missing password is not counted as a failed attempt.
    if (!call.has("password")) return errorReply(401, "This album needs a password.", {}, "password_required");
    if (!passwordMatches(*link->password, call.text("password"))) {
      link->failedPasswordAttempts += 1;
      // With the default of 5, wrong passwords one to four get 401; the fifth sets the lock and is
      // itself answered with 429.
      if (link->failedPasswordAttempts >= links.lockoutAttempts) {
        link->passwordLocked = true;
        return locked();
      }
      return errorReply(401, "The password is not right.", {}, "password_invalid");
    }
    // Only wrong passwords in a row count, so a right one starts the count again.
    link->failedPasswordAttempts = 0;
  }
  link->viewCount += 1;
  link->lastViewedAt = wholeSeconds(call.data.now());
  const SyncAlbumRow* album = liveAlbum(call.data, link->ownerId, link->clientAlbumId);
  // Taken once so that all signed addresses of this answer end together: opened at 10:00:00 with
  // the default two hours, they hold until 12:00:00.
  const TimePoint expires = wholeSeconds(call.data.now()) + links.previewUrlLifetime;
  Json media = Json::array();
  for (const auto& [id, row] : call.data.area<SyncState>().library(link->ownerId).media) {
    if (!row.deletedAt && row.clientAlbumId == link->clientAlbumId) {
      media.push_back(itemJson(call, *link, row, expires));
    }
  }
  Json data = Json::object();
  data["album"] = Json::object();
  data["album"]["title"] = album->title;
  data["album"]["mediaCount"] = media.size();
  data["media"] = media;
  data["allowDownloads"] = link->allowDownloads;
  return dataReply(data);
}

}  // namespace

// The link handlers read `call.account` without a null check, so they must stay `signedIn`; the
// two album routes never touch it and can be open.
void registerPublicAlbumRoutes(TestService& service) {
  Router& api = service.api();
  api.add("GET", "/shares/links", Access::signedIn, listLinks);
  api.add("POST", "/shares/links", Access::signedIn, createLink);
  api.add("DELETE", "/shares/links/{id}", Access::signedIn, revokeLink);
  api.add("POST", "/shares/links/{id}/unlock", Access::signedIn, unlockLink);
  api.add("GET", "/public/albums/{token}", Access::open, probe);
  api.add("POST", "/public/albums/{token}", Access::open, open);
}

}  // namespace lumarex::test_service
