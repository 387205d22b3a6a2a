/*
 * The verb methods each build an HttpRequest and pass it to exchange, which awaits the transport,
 * turns its errors into fixed texts, decodes the body and either returns the object or throws what
 * failureFor makes of it. The JSON verbs share jsonRequest; the upload fills in its own request.
 * Calls share no per-request state, so they do not affect one another. The only member read after
 * the answer arrives is the e-mail hook, and only once the life token has been checked.
 */
#include "services/api/api_client.hpp"

#include <utility>

#include "core/shortened_text.hpp"
#include "core/trim_white_space.hpp"

namespace lumarex {

namespace {

using Json = ApiClient::Json;

// An empty token leaves the Authorization header out altogether, which is how calls without a
// sign-in are made.
std::vector<std::pair<std::string, std::string>> jsonHeaders(const std::string& token) {
  std::vector<std::pair<std::string, std::string>> headers = {{"Accept", "application/json"},
                                                              {"Content-Type", "application/json"}};
  if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
  return headers;
}

// No body and a JSON null differ: without a value request.body stays unset, while a null would go
// out as the text "null".
HttpRequest jsonRequest(std::string method, std::string url, const std::string& token, std::optional<Json> body,
                        std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = jsonHeaders(token);
  if (body) request.body = body->dump();
  request.timeout = timeout;
  request.maxFailureAnswerBytes = ApiClient::kMaxFailureAnswerBytes;
  return request;
}

std::string serviceText(std::string_view text) {
  return shortenedText(text, ApiClient::kMaxServiceTextCharacters);
}

// Strings are taken without their quotes, other values as JSON text: "taken" stays taken, 5
// becomes "5".
std::string textForm(const Json& value) {
  return serviceText(value.is_string() ? value.get_ref<const std::string&>() : value.dump());
}

}  // namespace

// The base address is copied into api_ here, so URLs keep the address the endpoint had at
// construction.
ApiClient::ApiClient(HttpClient& http, std::chrono::milliseconds requestTimeout)
    : http_(http), api_(http.endpoint()), requestTimeout_(requestTimeout) {}

Json ApiClient::decodeAnswer(const std::string& body) {
  // The last argument turns parse exceptions off; malformed text comes back as a discarded value,
  // which the next line catches.
  Json decoded = Json::parse(body, nullptr, false);
  if (decoded.is_discarded() || !decoded.is_object()) return Json::object();
  return decoded;
}

// With a blank message and errors {"email": ["taken", 5], "name": "short"}, the message is
// "Request failed.", email has the texts "taken" and "5", and name has "short". A single value is
// treated as a list of one. The whole answer goes along uncut as the payload.
ApiException ApiClient::failureFor(int status, const Json& answer) {
  // An empty or blank message says nothing; the user then sees the fixed text.
  std::string message = ApiException::kRequestFailed;
  if (auto found = answer.find("message"); found != answer.end() && found->is_string()) {
    const auto& text = found->get_ref<const std::string&>();
    if (!trimWhiteSpace(text).empty()) message = serviceText(text);
  }
  FieldErrors fieldErrors;
  if (auto errors = answer.find("errors"); errors != answer.end() && errors->is_object()) {
    for (const auto& [field, value] : errors->items()) {
      std::vector<std::string> texts;
      if (value.is_array()) {
        for (const auto& element : value) texts.push_back(textForm(element));
      } else {
        texts.push_back(textForm(value));
      }
      fieldErrors.emplace_back(field, std::move(texts));
    }
  }
  return ApiException(std::move(message), status, std::move(fieldErrors), answer);
}

Task<Json> ApiClient::exchange(HttpRequest request) {
  // A client of a screen's own goes with the screen, possibly while its
  // answer is on the way: then the answer is all that is left.
  const LifeToken alive = life_.token();
  HttpResponse response;
  try {
    response = co_await http_.send(std::move(request));
  } catch (const HttpError& error) {
    // These ApiExceptions carry no status code, which tells them apart from failures the service
    // answered. A refused request passes on as the HttpError itself. The three kinds that break
    // share the throw after the switch.
    switch (error.kind()) {
      case HttpFailure::timedOut:
        throw ApiException(ApiException::kTimedOut);
      case HttpFailure::tooLarge:
        throw ApiException(ApiException::kRequestFailed);
      case HttpFailure::refused:
        throw;
      case HttpFailure::unreachable:
      case HttpFailure::closed:
      case HttpFailure::cancelled:
        break;
    }
    throw ApiException(ApiException::kUnreachable);
  }
  // The start of a cut failure answer is no JSON object: the status speaks.
  Json answer = response.bodyCut ? Json::object() : decodeAnswer(response.body);
  // Success depends on the status alone: a 204 with an empty body returns the empty object.
  if (response.status >= 200 && response.status <= 299) co_return answer;
  // `alive` must be tested before onEmailUnverified_, a member that is gone once the client is.
  if (response.status == 403 && alive && onEmailUnverified_) {
    auto code = answer.find("code");
    if (code != answer.end() && code->is_string() && code->get<std::string>() == "email_unverified") {
      co_await onEmailUnverified_();
    }
  }
  // failureFor is static and works from the local answer, so this throw needs nothing of the
  // client.
  throw failureFor(response.status, answer);
}

Task<Json> ApiClient::get(std::string url, std::string token, std::optional<std::chrono::milliseconds> timeout) {
  // Like the other verbs this is no coroutine: the request is built during the call and moved into
  // exchange, so only exchange waits.
  return exchange(jsonRequest("GET", std::move(url), token, std::nullopt, timeout.value_or(requestTimeout_)));
}

Task<Json> ApiClient::post(std::string url, std::optional<Json> body, std::string token) {
  if (!body) body = Json::object();
  return exchange(jsonRequest("POST", std::move(url), token, std::move(body), requestTimeout_));
}

Task<Json> ApiClient::put(std::string url, Json body, std::string token) {
  return exchange(jsonRequest("PUT", std::move(url), token, std::move(body), requestTimeout_));
}

Task<Json> ApiClient::patch(std::string url, Json body, std::string token) {
  return exchange(jsonRequest("PATCH", std::move(url), token, std::move(body), requestTimeout_));
}

Task<Json> ApiClient::del(std::string url, std::string token, std::optional<Json> body) {
  return exchange(jsonRequest("DELETE", std::move(url), token, std::move(body), requestTimeout_));
}

// jsonHeaders is not used because it would declare the body as JSON. Only Accept and the token are
// set here; the file part travels in request.file.
Task<Json> ApiClient::postMultipart(std::string url, std::string bytes, std::string fileName, std::string token) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Accept", "application/json"}};
  if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
  request.file = MultipartFile{"photo", std::move(fileName), "application/octet-stream", std::move(bytes)};
  request.timeout = kMultipartTimeout;
  request.maxFailureAnswerBytes = kMaxFailureAnswerBytes;
  return exchange(std::move(request));
}

}  // namespace lumarex
