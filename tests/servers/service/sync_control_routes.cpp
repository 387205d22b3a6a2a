// Control routes of the sync area, under "/__test/sync" (program only). The
// ones that store or change bytes run without the state's lock and call the
// same functions in-process tests call.
#include <httplib.h>

#include <fstream>
#include <sstream>

#include "service/control_routes.hpp"
#include "service/service_crypto.hpp"
#include "service/shared_activity_state.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

// With exceptions turned off, malformed JSON yields a discarded value rather than a throw. That
// and any non-object become an empty object, because the value() calls in the handlers throw on
// other types.
Json parsedBody(const StreamedRequest& call) {
  Json body = Json::parse(call.http.body, nullptr, false);
  return body.is_object() ? body : Json::object();
}

// The id is returned rather than the Account pointer because the lock ends with this call, and the
// account must not be touched after that.
std::optional<std::int64_t> accountIdOf(TestService& service, const std::string& email) {
  return service.state().with([&](ServiceData& data) -> std::optional<std::int64_t> {
    const Account* account = data.accountByEmail(email);
    return account == nullptr ? std::nullopt : std::optional(account->id);
  });
}

Reply noAccount() {
  return fieldError("email", "No account has this address.");
}

// Fields missing from the body keep the defaults of SyncMediaRow, apart from the ids. Missing
// content stores an empty file, which is still a valid item of size 0.
StreamedReply addMedia(TestService& service, StreamedRequest& call) {
  const Json body = parsedBody(call);
  const auto accountId = accountIdOf(service, body.value("email", std::string()));
  if (!accountId) return StreamedReply{noAccount()};
  SyncMediaRow row;
  row.clientMediaId = body.value("clientMediaId", std::string());
  if (row.clientMediaId.empty()) return StreamedReply{fieldError("clientMediaId", "Required.")};
  row.clientAlbumId = body.value("clientAlbumId", std::string());
  row.originalFilename = body.value("originalFilename", row.originalFilename);
  row.mediaKind = body.value("mediaKind", row.mediaKind);
  row.mimeType = body.value("mimeType", row.mimeType);
  row.addedByOtherMember = body.value("addedByOtherMember", false);
  const SyncMediaRow stored = addMediaAsAnotherClient(service, *accountId, row, body.value("content", std::string()));
  return StreamedReply{dataReply(mediaRowJson(stored))};
}

StreamedReply corrupt(TestService& service, StreamedRequest& call) {
  const Json body = parsedBody(call);
  const auto accountId = accountIdOf(service, body.value("email", std::string()));
  if (!accountId) return StreamedReply{noAccount()};
  // A false result covers an unknown item, an item without a blob file, and an offset outside the
  // file; all of them are answered as not found.
  if (!corruptBlob(service, *accountId, body.value("clientMediaId", std::string()),
                   body.value("atByte", std::uint64_t{0}))) {
    return StreamedReply{notFound()};
  }
  return StreamedReply{dataReply(Json::object())};
}

StreamedReply revoke(TestService& service, StreamedRequest& call) {
  const Json body = parsedBody(call);
  const auto accountId = accountIdOf(service, body.value("email", std::string()));
  if (!accountId) return StreamedReply{noAccount()};
  Json answer = Json::object();
  // A device name that matches no session is not an error: the answer then holds a count of 0.
  answer["revoked"] = revokeDevice(service, *accountId, body.value("deviceName", std::string()));
  return StreamedReply{dataReply(answer)};
}

// Every album and media row of the account, deleted ones too, each media row
// with the SHA-256 of the bytes the service holds for it (null when none).
StreamedReply library(TestService& service, StreamedRequest& call) {
  const auto accountId = accountIdOf(service, call.http.get_param_value("email"));
  if (!accountId) return StreamedReply{noAccount()};
  std::vector<SyncMediaRow> media;
  Json answer = Json::object();
  answer["albums"] = Json::array();
  service.state().with([&](ServiceData& data) {
    SyncLibrary& rows = data.area<SyncState>().library(*accountId);
    for (const auto& [id, album] : rows.albums) answer["albums"].push_back(albumRowJson(album));
    // The rows are copied under the lock so that the files can be read and hashed after it is
    // released, without holding up other requests.
    for (const auto& [id, row] : rows.media) media.push_back(row);
  });
  answer["media"] = Json::array();
  for (const SyncMediaRow& row : media) {
    Json entry = mediaRowJson(row);
    entry["blobSha256"] = nullptr;
    if (!row.blobFile.empty()) {
      std::ifstream in(service.blobDir() / row.blobFile, std::ios::binary);
      // A file that has gone since the rows were copied, or cannot be opened, leaves the hash null
      // instead of failing the whole answer.
      if (in) {
        std::stringstream bytes;
        bytes << in.rdbuf();
        static const char* kDigits = "0123456789abcdef";
        std::string hex;
        // The loop variable is unsigned so that bytes from 0x80 upwards give a valid index into
        // the digits.
        for (const unsigned char byte : sha256(bytes.str())) {
          hex += kDigits[byte >> 4];
          hex += kDigits[byte & 15];
        }
        entry["blobSha256"] = hex;
      }
    }
    answer["media"].push_back(std::move(entry));
  }
  return StreamedReply{dataReply(answer)};
}

// Handlers below run under the lock, on the data they are handed.
SyncLibrary* libraryOf(RouteRequest& call) {
  Account* account = call.data.accountByEmail(call.text("email"));
  return account == nullptr ? nullptr : &call.data.area<SyncState>().library(account->id);
}

// Both control routes share the lookup and its refusals; the flag picks the last step. A deleted
// item is treated like an unknown one, so it can neither be moved back to life nor deleted twice.
Reply moveOrDelete(RouteRequest& call, bool remove) {
  Account* account = call.data.accountByEmail(call.text("email"));
  if (account == nullptr) return noAccount();
  SyncState& sync = call.data.area<SyncState>();
  SyncLibrary& library = sync.library(account->id);
  const auto found = library.media.find(call.text("clientMediaId"));
  if (found == library.media.end() || found->second.deletedAt) return notFound();
  if (remove) {
    sync.deleteMedia(account->id, found->first, call.data.now());
  } else {
    // The move works on a copy and goes through putMedia rather than editing the map's row, so the
    // change is recorded the way other writes are. The target album is not checked, and an id with
    // no album behind it is accepted.
    SyncMediaRow row = found->second;
    row.clientAlbumId = call.text("clientAlbumId");
    sync.putMedia(account->id, std::move(row), call.data.now());
  }
  // found is read after the write, so the answer shows the row as it now stands. This needs both
  // sync calls to keep the item's entry in the map.
  return dataReply(mediaRowJson(found->second));
}

// An album deleted by another device of the account: its live items go
// first, then the album, each leaving a tombstone.
Reply deleteAlbum(RouteRequest& call) {
  Account* account = call.data.accountByEmail(call.text("email"));
  if (account == nullptr) return noAccount();
  SyncState& sync = call.data.area<SyncState>();
  SyncLibrary& library = sync.library(account->id);
  const std::string id = call.text("clientAlbumId");
  const auto found = library.albums.find(id);
  if (found == library.albums.end() || found->second.deletedAt) return notFound();
  // Items deleted earlier are skipped, so their tombstones are not written again. The loop depends
  // on deleteMedia keeping the entry it is given, as erasing it would break the iteration.
  for (const auto& [mediaId, row] : library.media) {
    if (!row.deletedAt && row.clientAlbumId == id) sync.deleteMedia(account->id, mediaId, call.data.now());
  }
  sync.deleteAlbum(account->id, id, call.data.now());
  return dataReply(Json::object());
}

// This sets up the account's own view of a shared album: its role and its editing right. No
// AlbumShare is created and no other library is touched, so changes to the album do not spread to
// others because of this call.
Reply share(RouteRequest& call) {
  Account* account = call.data.accountByEmail(call.text("email"));
  if (account == nullptr) return noAccount();
  const std::string role = call.body.value("role", std::string("collaborator"));
  if (role != "owner" && role != "collaborator" && role != "viewer") {
    return fieldError("role", "The role must be owner, collaborator or viewer.");
  }
  SyncState& sync = call.data.area<SyncState>();
  SyncLibrary& library = sync.library(account->id);
  const std::string id = call.text("clientAlbumId");
  // An existing row is the base, so its flags and times survive a change of role; an unknown id
  // starts from an empty row, which makes the route create the album. Without "title", the row's
  // present title stays.
  SyncAlbumRow row = library.albums.contains(id) ? library.albums[id] : SyncAlbumRow{};
  row.clientAlbumId = id;
  row.title = call.body.value("title", row.title);
  row.sharedRole = role;
  // Editing follows the role unless the body says otherwise: a viewer gets false, the other two
  // roles get true. An explicit value wins, so a collaborator without editing rights can be set
  // up.
  row.canEditMedia = call.body.value("canEditMedia", role != "viewer");
  return dataReply(albumRowJson(sync.putAlbum(account->id, std::move(row), call.data.now())));
}

Reply markReupload(RouteRequest& call) {
  Account* account = call.data.accountByEmail(call.text("email"));
  if (account == nullptr) return noAccount();
  SyncState& sync = call.data.area<SyncState>();
  const auto found = sync.library(account->id).media.find(call.text("clientMediaId"));
  if (found == sync.library(account->id).media.end()) return notFound();
  SyncMediaRow row = found->second;
  // An empty request sets the mark, and sending false clears it. Deleted items are not refused
  // here, unlike in moveOrDelete.
  row.needsReupload = call.body.value("needsReupload", true);
  return dataReply(mediaRowJson(sync.putMedia(account->id, std::move(row), call.data.now())));
}

Reply ageOut(RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  const auto olderThan = std::chrono::seconds(call.body.value("olderThanSeconds", 0L));
  // The extra second moves the cutoff just past the requested age. If now is 1000, a value of 60
  // passes 941 and a value of 0 passes 1001, which lies after a tombstone made in this very
  // moment.
  sync.ageOutTombstones(call.data.now() - olderThan + std::chrono::seconds(1));
  return dataReply(Json::object());
}

// Settings are changed piece by piece: a key left out of the body generally leaves its value
// alone. The first part applies to the whole service, the part under "email" to one account.
Reply settings(RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  const Json& body = call.body;
  sync.manifestPageSize = body.value("manifestPageSize", sync.manifestPageSize);
  // These times are held as durations rather than JSON numbers, so presence is tested first
  // instead of passing the current value as the default.
  if (body.contains("tombstoneRetentionSeconds")) {
    sync.tombstoneRetention = std::chrono::seconds(body.value("tombstoneRetentionSeconds", 0L));
  }
  if (body.contains("uploadUrlLifetimeSeconds")) {
    sync.uploadUrlLifetime = std::chrono::seconds(body.value("uploadUrlLifetimeSeconds", 0L));
  }
  if (body.contains("downloadUrlLifetimeSeconds")) {
    sync.downloadUrlLifetime = std::chrono::seconds(body.value("downloadUrlLifetimeSeconds", 0L));
  }
  const std::string move = body.value("moveEndpoint", std::string());
  // An absent or empty name changes nothing. A non-empty name other than the two refusals selects
  // the normal endpoint, which is how a test switches it back.
  if (!move.empty()) {
    sync.moveEndpoint = move == "not_found"            ? MoveEndpoint::notFound
                        : move == "method_not_allowed" ? MoveEndpoint::methodNotAllowed
                                                       : MoveEndpoint::normal;
  }
  // The service-wide values above are already stored by now, so they stay in force even when the
  // address turns out to be unknown.
  if (call.has("email")) {
    SyncLibrary* library = libraryOf(call);
    if (library == nullptr) return noAccount();
    // Two tests tell three cases apart: an absent key keeps the limit, a key that call.has accepts
    // sets it, and a key that is present but not accepted removes it.
    if (body.contains("maxUploadBytes")) {
      library->maxUploadBytes =
          call.has("maxUploadBytes") ? std::optional(body["maxUploadBytes"].get<std::int64_t>()) : std::nullopt;
    }
    if (body.contains("usedBytes")) {
      library->usedBytesOverride =
          call.has("usedBytes") ? std::optional(body["usedBytes"].get<std::int64_t>()) : std::nullopt;
    }
    library->rawSupport = body.value("rawSupport", library->rawSupport);
    library->readOnly = body.value("readOnly", library->readOnly);
    library->pollIntervalSeconds = body.value("pollIntervalSeconds", library->pollIntervalSeconds);
    if (body.contains("sharedActivityPollingEligible")) {
      auto& forced = call.data.area<SharedActivityState>().forcedEligibility;
      const std::int64_t accountId = call.data.accountByEmail(call.text("email"))->id;
      // A boolean forces the answer of sharedActivityEligible for this account. Any other value,
      // such as null, drops the override, and eligibility is worked out from the shares again.
      if (body["sharedActivityPollingEligible"].is_boolean()) {
        forced[accountId] = body["sharedActivityPollingEligible"].get<bool>();
      } else {
        forced.erase(accountId);
      }
    }
    const std::string report = body.value("lastChangeAt", std::string());
    // "null" and "absent" are matched as words in a string. Any other non-empty text goes back to
    // reporting a time, and the text itself is not used as that time.
    if (!report.empty()) {
      library->lastChangeReport = report == "null"     ? LastChangeReport::null
                                  : report == "absent" ? LastChangeReport::absent
                                                       : LastChangeReport::time;
    }
    // Unlike the other settings, storage is replaced as a whole. Sending just {"ownStorage": true}
    // also clears kind and locationId and sets configured and sharing to true, so a caller must
    // repeat the fields it wants to keep.
    if (body.contains("storage") && body["storage"].is_object()) {
      const Json& storage = body["storage"];
      library->storage.ownStorage = storage.value("ownStorage", false);
      library->storage.kind = storage.contains("kind") && storage["kind"].is_string()
                                  ? std::optional(storage["kind"].get<std::string>())
                                  : std::nullopt;
      library->storage.configured = storage.value("configured", true);
      library->storage.sharing = storage.value("sharing", true);
      library->storage.locationId = storage.contains("locationId") && storage["locationId"].is_string()
                                        ? std::optional(storage["locationId"].get<std::string>())
                                        : std::nullopt;
    }
    if (body.contains("syncEnabled"))
      call.data.accountByEmail(call.text("email"))->syncEnabled = body.value("syncEnabled", false);
  }
  return dataReply(Json::object());
}

}  // namespace

// Handlers that touch blob files or call the in-process helpers are streamed and capture the
// service, as they take the state's lock themselves for short steps. The others get the locked
// data in their RouteRequest and need no capture.
void registerSyncControlRoutes(TestService& service) {
  Router& control = service.control();
  control.addStreamed("POST", "/sync/media", [&service](StreamedRequest& call) { return addMedia(service, call); });
  control.addStreamed("GET", "/sync/library", [&service](StreamedRequest& call) { return library(service, call); });
  control.addStreamed("POST", "/sync/media/corrupt",
                      [&service](StreamedRequest& call) { return corrupt(service, call); });
  control.addStreamed("POST", "/sessions/revoke", [&service](StreamedRequest& call) { return revoke(service, call); });
  control.add("POST", "/sync/media/move", Access::open, [](RouteRequest& call) { return moveOrDelete(call, false); });
  control.add("POST", "/sync/media/delete", Access::open, [](RouteRequest& call) { return moveOrDelete(call, true); });
  control.add("POST", "/sync/media/needs-reupload", Access::open, markReupload);
  control.add("POST", "/sync/albums/share", Access::open, share);
  control.add("POST", "/sync/albums/delete", Access::open, deleteAlbum);
  control.add("POST", "/sync/tombstones/age-out", Access::open, ageOut);
  control.add("PATCH", "/sync/settings", Access::open, settings);
}

}  // namespace lumarex::test_service
