/*
 * Makes the calls for public album links: listing, creating, revoking and unlocking them with an
 * account token, and probing or opening a shared album by its link token. A call builds its
 * address, sends one request through the owned client and decodes the "data" of the answer with
 * the share_answers helpers, except for revoking, which ignores the body. Passwords are wiped from
 * the local parameter before the request is awaited.
 */
#include "services/sharing/album_share_link_repository.hpp"

#include "models/own_storage/secret_text.hpp"
#include "services/api/api.hpp"
#include "services/sharing/share_answers.hpp"

namespace lumarex {

namespace {

using Json = ApiClient::Json;
constexpr const char* kLink = "AlbumShareLink";

std::string linkPath(std::int64_t linkId) {
  return "/shares/links/" + std::to_string(linkId);
}

// The public album of a link token; InvalidPathId for a token that is not one.
std::string publicAlbumPath(std::string_view linkToken) {
  // Checked before the path is built, so a malformed token throws while the caller is still
  // preparing the address and no request starts.
  if (!isShareLinkToken(linkToken)) throw InvalidPathId("linkToken", std::string(linkToken), "not a link token");
  return "/public/albums/" + Api::pathSegment(linkToken, "linkToken");
}

}  // namespace

AlbumShareLinkRepository::AlbumShareLinkRepository(std::unique_ptr<OwnedApiClient> client)
    : client_(std::move(client)) {}

// Tolerates a null client, but the calls dereference `client_` unchecked, so they need a real one.
AlbumShareLinkRepository::~AlbumShareLinkRepository() {
  if (client_) client_->http.close();
}

Task<std::vector<AlbumShareLink>> AlbumShareLinkRepository::fetchLinks(std::string token, std::string clientAlbumId) {
  ApiClient& api = client_->api;
  const std::string url = api.uri("/shares/links", {{"clientAlbumId", std::move(clientAlbumId)}});
  const Json answer = co_await api.get(url, std::move(token));
  // An answer without "data" gives an empty vector, the same as an album without links.
  co_return share_answers::list<AlbumShareLink>(answer, kLink);
}

Task<AlbumShareLink> AlbumShareLinkRepository::createLink(std::string clientAlbumId,
                                                          std::optional<localtime::Moment> expiresAt,
                                                          std::optional<std::string> password, std::string token) {
  ApiClient& api = client_->api;
  Json body = Json::object();
  body["clientAlbumId"] = std::move(clientAlbumId);
  // Without a password the key is left out of the body rather than sent as null; `expiresAt` below
  // is handled the same way.
  if (password) body["password"] = *password;
  // Wiped once the body has its copy and before the await, so this parameter does not hold the
  // password while the request runs.
  wipeSecretText(password);
  if (expiresAt) body["expiresAt"] = localtime::formatUtc(*expiresAt);
  body["allowDownloads"] = false;
  const Json answer = co_await api.post(api.uri("/shares/links"), std::move(body), std::move(token));
  // Missing "data" is decoded from an empty object instead of being refused here, so the outcome
  // then rests on `AlbumShareLink::fromJson`.
  co_return share_answers::orEmpty<AlbumShareLink>(answer, kLink);
}

Task<void> AlbumShareLinkRepository::revokeLink(std::string token, std::int64_t linkId) {
  ApiClient& api = client_->api;
  co_await api.del(api.uri(linkPath(linkId)), std::move(token));
}

Task<AlbumShareLink> AlbumShareLinkRepository::unlockLink(std::string token, std::int64_t linkId) {
  ApiClient& api = client_->api;
  const Json answer = co_await api.post(api.uri(Api::shareLinkUnlock(linkId)), std::nullopt, std::move(token));
  co_return share_answers::orEmpty<AlbumShareLink>(answer, kLink);
}

Task<ApiClient::Json> AlbumShareLinkRepository::probeSharedAlbum(std::string linkToken) {
  ApiClient& api = client_->api;
  const std::string url = api.uri(publicAlbumPath(linkToken));
  const Json answer = co_await api.get(url, std::string());
  const Json* data = share_answers::dataOf(answer);
  // `data` points into `answer` and is valid only as long as that local is.
  if (data == nullptr) co_return Json::object();
  co_return share_fields::requiredObject(*data, "SharedAlbumProbe");
}

Task<SharedAlbumContents> AlbumShareLinkRepository::openSharedAlbum(std::string linkToken,
                                                                    std::optional<std::string> password) {
  ApiClient& api = client_->api;
  std::string url;
  // The address is built first because a bad link token throws here; the password is then wiped on
  // this way out as well, and the same exception goes on to the caller.
  try {
    url = api.uri(publicAlbumPath(linkToken));
  } catch (...) {
    wipeSecretText(password);
    throw;
  }
  Json body = Json::object();
  if (password) body["password"] = *password;
  wipeSecretText(password);
  const Json answer = co_await api.post(url, std::move(body), std::string());
  co_return share_answers::orEmpty<SharedAlbumContents>(answer, "SharedAlbumContents");
}

}  // namespace lumarex
