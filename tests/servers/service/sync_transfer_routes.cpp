// Uploads (initiate, the signed PUT of the bytes, complete) and downloads
// (signed URLs and the signed GET of the bytes).
#include <httplib.h>

#include <regex>

#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

// The refusal text in downloadUrls spells this number out, so both must change together.
constexpr std::size_t kMaxDownloadIds = 100;

// regex_match must cover the whole text, so an empty id, or one with a slash, dot or space, fails.
// That matters because the id becomes part of the object key.
bool safeSyncId(const std::string& id) {
  static const std::regex pattern("[A-Za-z0-9_-]{1,120}");
  return std::regex_match(id, pattern);
}

// Upper-case digits are refused because complete compares checksums as plain text.
bool lowerHex64(const std::string& text) {
  static const std::regex pattern("[0-9a-f]{64}");
  return std::regex_match(text, pattern);
}

std::int64_t unixSeconds(TimePoint at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

std::string signedUrl(const SyncState& sync, const std::string& origin, const std::string& method,
                      const std::string& name, TimePoint expires) {
  return sync.signedBlobUrl(origin, method, name, expires);
}

// Empty when the address's signature holds and has not expired; else why not.
std::string signatureProblem(const SyncState& sync, const httplib::Request& http, const std::string& method,
                             TimePoint now) {
  const std::string exp = http.get_param_value("exp");
  const std::string sig = http.get_param_value("sig");
  // Digits only and at most 18 of them, so std::stoll below neither throws nor overflows: the
  // largest 64-bit value has 19 digits.
  if (exp.empty() || exp.size() > 18 || exp.find_first_not_of("0123456789") != std::string::npos) {
    return "The address carries no valid expiry.";
  }
  // The signature is made again from the request's own path and the parsed number. The method
  // comes from the caller, so an address signed for GET fails for PUT. It is checked before the
  // expiry, so an altered exp is reported as a mismatch.
  if (!sameSecret(sig, sync.signature(method, http.path, std::stoll(exp)))) return "The signature does not match.";
  // The last second still counts: with exp=1000 the address works while the clock reads 1000.9 and
  // fails from 1001.
  if (std::stoll(exp) < unixSeconds(now)) return "The address has expired.";
  return {};
}

// For refusals that are told apart by "reason"; "code" is present but null.
Reply withReason(int status, const std::string& message, const std::string& reason) {
  Json body = Json::object();
  body["message"] = message;
  body["errors"] = Json::object();
  body["code"] = nullptr;
  body["reason"] = reason;
  return Reply{status, "application/json", body.dump(), {}};
}

// Sends the stored row along, so the client can compare it with its own item without another
// request.
Reply conflictWithRow(const SyncMediaRow& row) {
  Json body = Json::object();
  body["message"] = "This media item already exists.";
  body["errors"] = Json::object();
  body["code"] = "media_exists";
  body["data"] = mediaRowJson(row);
  return Reply{409, "application/json", body.dump(), {}};
}

// Checks the request in stages and opens an upload session. The library itself is not changed; the
// row waits in the session until complete stores it. A refusal at any stage leaves no session
// behind.
Reply initiate(RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  SyncLibrary& library = sync.library(call.account->id);
  const Json& body = call.body;
  FieldErrors errors;
  // Gathers problems instead of returning at the first, so one answer names every bad field.
  const auto need = [&](bool ok, const char* field, const char* text) {
    if (!ok) errors.push_back({field, {text}});
  };
  const std::string mediaId = call.text("clientMediaId");
  const std::string albumId = call.text("clientAlbumId");
  need(safeSyncId(mediaId), "clientMediaId", "The media id must be 1 to 120 letters, digits, - or _.");
  need(safeSyncId(albumId), "clientAlbumId", "The album id must be 1 to 120 letters, digits, - or _.");
  need(!call.text("originalFilename").empty(), "originalFilename", "The file name is required.");
  need(call.text("mediaKind") == "image" || call.text("mediaKind") == "video", "mediaKind",
       "The media kind must be image or video.");
  // The order of the tests matters: the value is read as a number only once it is known to be an
  // integer. Zero is accepted.
  need(
      body.contains("sizeBytes") && body["sizeBytes"].is_number_integer() && body["sizeBytes"].get<std::int64_t>() >= 0,
      "sizeBytes", "The size must be a whole number of bytes.");
  need(!call.has("checksumSha256") || lowerHex64(call.text("checksumSha256")), "checksumSha256",
       "The checksum must be 64 lower-case hex digits.");
  need(!call.has("quickHash") || body["quickHash"].is_string(), "quickHash", "The quick hash must be a text.");
  need(parseIsoUtc(call.text("clientUpdatedAt")).has_value(), "clientUpdatedAt", "Not an ISO-8601 time.");
  // Tests contains, so an explicit null is refused as well. The later body.value("expectNew",
  // false) relies on this, since it would throw on another type.
  need(!body.contains("expectNew") || body["expectNew"].is_boolean(), "expectNew", "Must be true or false.");
  need(!call.has("locationId") || body["locationId"].is_string(), "locationId", "Must be a text.");
  // The headline message is that of the first failed check; need gives each entry one text, so
  // front() has something to return.
  if (!errors.empty()) return errorReply(422, errors.front().second.front(), errors);

  const std::int64_t size = body["sizeBytes"].get<std::int64_t>();
  const SyncStorage& storage = library.storage;
  if (storage.ownStorage && !storage.configured) {
    return errorReply(422, "Your storage is not set up for uploads.", {{"storage", {"Storage is not configured."}}});
  }
  // Compared only when the account has storage of its own; otherwise a locationId that is sent has
  // no effect.
  if (storage.ownStorage && call.has("locationId") && call.text("locationId") != storage.locationId.value_or("")) {
    return withReason(409, "The storage location does not match the account's storage.", "storage_location_mismatch");
  }
  // A limit of 0 or less counts as no limit, and a file of exactly the limit passes.
  if (library.maxUploadBytes && *library.maxUploadBytes >= 1 && size > *library.maxUploadBytes) {
    return errorReply(413, "The file is larger than one upload may carry.", {}, "file_too_large");
  }
  const auto album = library.albums.find(albumId);
  // An album that is unknown or deleted does not stop the upload, so media may arrive before its
  // album row.
  if (album != library.albums.end() && !album->second.deletedAt && album->second.viewOnly()) {
    return errorReply(403, "You may only view this album.", {}, "album_view_only");
  }
  const auto existing = library.media.find(mediaId);
  // A tombstone counts as absent: its id can be used again, even with expectNew.
  const bool live = existing != library.media.end() && !existing->second.deletedAt;
  if (live && body.value("expectNew", false)) return conflictWithRow(existing->second);
  // A replacement gives back the space of the item it replaces. With a quota of 1 (1,073,741,824
  // bytes), 1,000,000,000 used and an old size of 300,000,000, a new size of 350,000,000 makes
  // 1,050,000,000 and fits.
  const std::int64_t replaced = live ? existing->second.sizeBytes : 0;
  // A quota below 1 means no limit, and filling it exactly is allowed. Other open sessions are not
  // counted, since usedBytes sees stored rows only.
  if (call.account->storageQuotaGb >= 1 &&
      library.usedBytes() - replaced + size > static_cast<std::int64_t>(call.account->storageQuotaGb) * (1LL << 30)) {
    return errorReply(507, "Your cloud storage is full.", {}, "storage_full");
  }

  UploadSession session;
  session.id = randomAlphanumeric(32);
  session.accountId = call.account->id;
  session.deviceName = call.session->deviceName;
  // Cut to whole seconds so that expiresAt in the answer and exp in the address name the same
  // moment.
  session.expiresAt = wholeSeconds(call.data.now()) + sync.uploadUrlLifetime;
  // With storage of its own, the account gets no upload address here, and complete has no received
  // bytes to check.
  session.signedUrl = !storage.ownStorage;
  session.storageKind = storage.ownStorage ? storage.kind.value_or("s3") : "s3";
  SyncMediaRow& row = session.row;
  row.clientMediaId = mediaId;
  row.clientAlbumId = albumId;
  row.originalFilename = call.text("originalFilename");
  row.mediaKind = call.text("mediaKind");
  // Without a mimeType the row keeps its default, which then also becomes the Content-Type the PUT
  // must send.
  row.mimeType = call.has("mimeType") ? call.text("mimeType") : row.mimeType;
  row.sizeBytes = size;
  if (call.has("checksumSha256")) row.checksumSha256 = call.text("checksumSha256");
  if (call.has("quickHash")) row.quickHash = call.text("quickHash");
  row.clientUpdatedAt = parseIsoUtc(call.text("clientUpdatedAt"));
  // The random ending gives each upload its own key, so replacing an item does not point at the
  // object of the earlier one.
  row.objectKey = "media/" + std::to_string(call.account->id) + "/" + mediaId + "-" + randomAlphanumeric(8, true);
  // putBlob demands these headers again with exactly these values.
  session.uploadHeaders = {{"Content-Type", row.mimeType}};

  Json data = Json::object();
  data["uploadSessionId"] = session.id;
  data["clientMediaId"] = mediaId;
  data["bucket"] = "lumarex-test";
  data["objectKey"] = row.objectKey;
  // The address carries the session id, not a file name; putBlob finds the session by it and picks
  // the file name itself.
  data["uploadUrl"] =
      session.signedUrl ? Json(signedUrl(sync, call.origin, "PUT", session.id, session.expiresAt)) : Json(nullptr);
  Json headers = Json::object();
  for (const auto& [name, value] : session.uploadHeaders) headers[name] = value;
  data["uploadHeaders"] = headers;
  data["expiresAt"] = isoUtc(session.expiresAt);
  data["storageKind"] = session.storageKind;
  // std::move is only a cast here, so session.id is still intact when it is read as the key. The
  // answer is already built, because session and row must not be used after this.
  sync.uploads[session.id] = std::move(session);
  return dataReply(data);
}

// Takes the lock twice, with the body received in between. The first visit copies what the checks
// need into locals, since the session may vanish once the lock is released.
StreamedReply putBlob(TestService& service, StreamedRequest& call) {
  const std::string sessionId = call.params["session"];
  std::uint64_t expected = 0;
  std::string device;
  std::vector<std::pair<std::string, std::string>> headers;
  const std::optional<Reply> refusal = service.state().with([&](ServiceData& data) -> std::optional<Reply> {
    SyncState& sync = data.area<SyncState>();
    const std::string problem = signatureProblem(sync, call.http, "PUT", data.now());
    if (!problem.empty()) return errorReply(403, problem, {}, "signature_invalid");
    const auto found = sync.uploads.find(sessionId);
    // A session for the user's own storage is answered like an unknown one, because its bytes do
    // not belong here.
    if (found == sync.uploads.end() || !found->second.signedUrl) return notFound();
    expected = static_cast<std::uint64_t>(found->second.row.sizeBytes);
    device = found->second.deviceName;
    headers = found->second.uploadHeaders;
    return std::nullopt;
  });
  if (refusal) return StreamedReply{*refusal, {}, {}, device};
  if (call.chunked) return StreamedReply{errorReply(400, "Chunked bodies are not accepted."), {}, {}, device};
  // Checked before any of the body is read, so a wrong size costs no transfer.
  if (call.declaredLength != expected) {
    return StreamedReply{errorReply(400, "The Content-Length must be the size given at initiate."), {}, {}, device};
  }
  for (const auto& [name, value] : headers) {
    // The comparison is exact: "image/jpeg; q=1" does not match "image/jpeg", and a missing header
    // reads as empty text and fails too.
    if (call.http.get_header_value(name) != value) {
      return StreamedReply{
          errorReply(403, "The header " + name + " does not match the signed upload."), {}, {}, device};
    }
  }
  // The bytes go to a file of their own outside the lock; the lock is taken
  // again only to record them.
  const std::string fileName = sessionId + "-" + randomAlphanumeric(8, true) + ".blob";
  // The bytes take their final name only after the whole body has arrived, so a cut-off transfer
  // never appears under it. The random part of the name keeps two PUTs for the same session out of
  // each other's file.
  const auto part = service.blobDir() / (fileName + ".part");
  const BodyReceipt receipt = call.receive(part);
  if (!receipt.complete) return StreamedReply{errorReply(400, "The body ended early."), {}, {}, device};
  std::filesystem::rename(part, service.blobDir() / fileName);
  const bool kept = service.state().with([&](ServiceData& data) {
    // Looked up afresh: complete or a reset may have removed the session while the bytes were
    // arriving.
    const auto found = data.area<SyncState>().uploads.find(sessionId);
    if (found == data.area<SyncState>().uploads.end()) return false;
    // A repeated PUT replaces the earlier one: the old file goes, and the session then describes
    // the new bytes.
    if (!found->second.blobFile.empty()) std::filesystem::remove(service.blobDir() / found->second.blobFile);
    found->second.blobFile = fileName;
    found->second.receivedBytes = receipt.bytes;
    found->second.receivedSha256 = receipt.sha256;
    return true;
  });
  // With the session gone no row will ever name this file, so it is removed again.
  if (!kept) {
    std::filesystem::remove(service.blobDir() / fileName);
    return StreamedReply{notFound(), {}, {}, device};
  }
  // HTTP wants an entity tag in double quotes, hence the escaped ones around the hash.
  Reply stored{200, "application/json", {}, {{"ETag", "\"" + receipt.sha256 + "\""}}};
  return StreamedReply{stored, {}, {}, device};
}

// Turns a session into a media row. A failed check returns before the session is erased, so the
// client can send the bytes again and retry with the same session id.
Reply complete(TestService& service, RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  const std::string sessionId = call.text("uploadSessionId");
  const auto found = sync.uploads.find(sessionId);
  // Another account's session gets the same answer as an unknown id.
  if (found == sync.uploads.end() || found->second.accountId != call.account->id) {
    return fieldError("uploadSessionId", "No such upload.");
  }
  UploadSession& session = found->second;
  // For the user's own storage the bytes do not pass through this service, so the row is stored as
  // initiate described it, without a check of size or checksum.
  if (session.signedUrl) {
    // putBlob sets blobFile only after a full body, so an empty name means no PUT has finished.
    if (session.blobFile.empty()) return fieldError("uploadSessionId", "The bytes of this upload have not arrived.");
    if (session.receivedBytes != static_cast<std::uint64_t>(session.row.sizeBytes)) {
      return fieldError("sizeBytes", "The bytes that arrived are not the size given.");
    }
    if (session.row.checksumSha256 && *session.row.checksumSha256 != session.receivedSha256) {
      return errorReply(422, "The bytes that arrived do not match the checksum.",
                        {{"checksumSha256", {"The bytes that arrived do not match the checksum."}}},
                        "checksum_mismatch");
    }
    // When the client gave no checksum, the one computed on arrival is stored, so the row still
    // carries one.
    if (!session.row.checksumSha256) session.row.checksumSha256 = session.receivedSha256;
  }
  SyncLibrary& library = sync.library(call.account->id);
  const auto old = library.media.find(session.row.clientMediaId);
  // The old file has to go now: putMedia overwrites the row, and with it the only record of the
  // file's name. Tombstones are included, as a delete leaves their file name in place.
  if (old != library.media.end() && !old->second.blobFile.empty()) {
    std::filesystem::remove(service.blobDir() / old->second.blobFile);
  }
  // A copy is needed because session refers into the map entry that is erased below; blobFile is
  // taken before that for the same reason.
  SyncMediaRow row = session.row;
  row.blobFile = session.blobFile;
  sync.uploads.erase(found);
  // The stored row is used from here on because it carries the new updatedAt, which the answer
  // must show. As it has no deletedAt, it also revives a deleted item.
  const SyncMediaRow& stored = sync.putMedia(call.account->id, std::move(row), call.data.now());
  shareMediaChange(call.data, call.account->id, stored);
  return dataReply(mediaRowJson(stored));
}

// Sorts the ids into two lists, links and unavailable items, each in the order asked. An id given
// twice is answered twice.
Reply downloadUrls(RouteRequest& call) {
  SyncState& sync = call.data.area<SyncState>();
  const SyncLibrary& library = sync.library(call.account->id);
  const auto ids = call.body.find("clientMediaIds");
  if (ids == call.body.end() || !ids->is_array())
    return fieldError("clientMediaIds", "A list of media ids is required.");
  if (ids->size() > kMaxDownloadIds) return fieldError("clientMediaIds", "At most 100 media ids per request.");
  // All ids are checked before any link is made, so one malformed id refuses the whole request,
  // while a well-formed but unknown one merely lands in the unavailable list.
  for (const auto& id : *ids) {
    if (!id.is_string() || !safeSyncId(id.get<std::string>())) {
      return fieldError("clientMediaIds", "Every media id must be 1 to 120 letters, digits, - or _.");
    }
  }
  // Computed once, so all links of an answer expire together.
  const TimePoint expires = wholeSeconds(call.data.now()) + sync.downloadUrlLifetime;
  Json urls = Json::array();
  Json unavailable = Json::array();
  for (const auto& value : *ids) {
    const std::string id = value.get<std::string>();
    const auto found = library.media.find(id);
    // The end test comes first, since found may only be read when the item exists. A null reason
    // means the item is live.
    const char* reason = found == library.media.end() ? "not_found" : found->second.deletedAt ? "deleted" : nullptr;
    if (reason != nullptr) {
      Json entry = Json::object();
      entry["clientMediaId"] = id;
      entry["reason"] = reason;
      unavailable.push_back(entry);
      continue;
    }
    const SyncMediaRow& row = found->second;
    Json entry = Json::object();
    entry["clientMediaId"] = id;
    // Without a blob file the bytes lie on the user's own storage, so there is nothing to sign and
    // the client has the objectKey to go by.
    entry["url"] =
        row.blobFile.empty() ? Json(nullptr) : Json(signedUrl(sync, call.origin, "GET", row.blobFile, expires));
    entry["headers"] = Json::object();
    entry["expiresAt"] = isoUtc(expires);
    // Decided by the row, not by the account's current setting: an item stored here stays "s3"
    // with a link after the account turns to its own storage.
    entry["storageKind"] = row.blobFile.empty() ? library.storage.kind.value_or("s3") : "s3";
    entry["objectKey"] = row.objectKey;
    urls.push_back(entry);
  }
  Json data = Json::object();
  data["urls"] = urls;
  if (!sync.downloadUrlsWithoutUnavailable) data["unavailable"] = unavailable;
  return dataReply(data);
}

// Holds the lock only for the signature check, which needs the key and the clock, and then hands
// back a path instead of the bytes. No library row is consulted, so a link stays valid until it
// expires even if the item is deleted meanwhile.
StreamedReply getBlob(TestService& service, StreamedRequest& call) {
  const std::string name = call.params["name"];
  std::string device;
  const std::optional<Reply> refusal = service.state().with([&](ServiceData& data) -> std::optional<Reply> {
    const std::string problem = signatureProblem(data.area<SyncState>(), call.http, "GET", data.now());
    if (!problem.empty()) return errorReply(403, problem, {}, "signature_invalid");
    return std::nullopt;
  });
  if (refusal) return StreamedReply{*refusal};
  // The signature covers the name, so it names a file this service handed out.
  StreamedReply reply;
  reply.file = service.blobDir() / name;
  reply.device = device;
  return reply;
}

}  // namespace

// The blob routes sit on the site instead of the api and ask for no sign-in, since the signed
// address is the permission. Their path must stay "/blob/" plus one name, as signedBlobUrl builds
// and signs it. The lambdas hold service by reference, so it must outlive the routes.
void registerSyncTransferRoutes(TestService& service) {
  Router& api = service.api();
  api.add("POST", "/sync/uploads/initiate", Access::signedIn, initiate);
  api.add("POST", "/sync/uploads/complete", Access::signedIn,
          [&service](RouteRequest& call) { return complete(service, call); });
  api.add("POST", "/sync/media/download-urls", Access::signedIn, downloadUrls);
  service.site().addStreamed("PUT", "/blob/{session}",
                             [&service](StreamedRequest& call) { return putBlob(service, call); });
  service.site().addStreamed("GET", "/blob/{name}",
                             [&service](StreamedRequest& call) { return getBlob(service, call); });
}

}  // namespace lumarex::test_service
