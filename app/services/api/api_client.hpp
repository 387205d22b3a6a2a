#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "services/api/api.hpp"
#include "services/api/api_exception.hpp"
#include "services/http/http_client.hpp"

namespace lumarex {

// Every call to the service: JSON over HTTPS through one HttpClient, the
// bearer token per call, one time-out per request, ApiException for
// everything that goes wrong, never a retry. Each call answers the whole
// decoded answer object; callers take "data" themselves. Calls run on the
// UI thread's loop; any number may be in flight.
class ApiClient {
 public:
  using Json = nlohmann::ordered_json;
  // Run and awaited before a 403 "email_unverified" failure is thrown, when
  // this client still exists as the answer comes.
  using EmailUnverifiedHook = std::function<Task<void>()>;

  static constexpr std::chrono::seconds kDefaultTimeout{30};
  static constexpr std::chrono::seconds kMultipartTimeout{120};
  // The most of a failure answer the client reads: the service's failures
  // are a few lines, and a larger one is not held, decoded or shown.
  static constexpr std::size_t kMaxFailureAnswerBytes = 1024 * 1024;
  // The most characters of a text of the service's that a failure carries
  // (its message and each field error); a longer one is cut and ends in
  // "…", so that no screen is handed a text it cannot lay out at once.
  static constexpr std::size_t kMaxServiceTextCharacters = 500;

  // `http` is owned by the caller and outlives this client. `requestTimeout`:
  // how long a call waits for its answer unless it is given a time of its
  // own (the file upload keeps kMultipartTimeout).
  explicit ApiClient(HttpClient& http, std::chrono::milliseconds requestTimeout = kDefaultTimeout);
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  const Api& api() const { return api_; }
  std::string uri(std::string_view path, const QueryParameters& query = {}) const { return api_.uri(path, query); }

  // Set once by the composition root, after the cached session is loaded.
  void setOnEmailUnverified(EmailUnverifiedHook hook) { onEmailUnverified_ = std::move(hook); }

  std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }

  // Without a `timeout`, the client's request time-out.
  Task<Json> get(std::string url, std::string token = {}, std::optional<std::chrono::milliseconds> timeout = {});
  // Sends "{}" without a body.
  Task<Json> post(std::string url, std::optional<Json> body = std::nullopt, std::string token = {});
  Task<Json> put(std::string url, Json body, std::string token);
  Task<Json> patch(std::string url, Json body, std::string token);
  // Sends a body only when given one.
  Task<Json> del(std::string url, std::string token, std::optional<Json> body = std::nullopt);
  // One file part "photo" (application/octet-stream), nothing else.
  Task<Json> postMultipart(std::string url, std::string bytes, std::string fileName, std::string token);

  // The answer body as an object: empty, non-JSON and non-object bodies
  // give the empty object.
  static Json decodeAnswer(const std::string& body);
  // The failure for a non-2xx answer, as the client throws it: its texts
  // are cut to kMaxServiceTextCharacters.
  static ApiException failureFor(int status, const Json& answer);

 private:
  Task<Json> exchange(HttpRequest request);

  HttpClient& http_;
  Api api_;
  std::chrono::milliseconds requestTimeout_;
  EmailUnverifiedHook onEmailUnverified_;
  LifeGuard life_;
};

}  // namespace lumarex
