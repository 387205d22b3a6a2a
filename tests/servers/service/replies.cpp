/*
 * Builds the JSON answers that route handlers return, as plain `Reply` values that nothing here
 * sends. The error helpers all go through `errorReply`, so every error body has the same three
 * keys.
 */
#include "service/replies.hpp"

namespace lumarex::test_service {

Reply dataReply(const Json& data, int status) {
  Json body = Json::object();
  body["data"] = data;
  return Reply{status, "application/json", body.dump(), {}};
}

Reply dataReply(const Json& data, const std::string& message) {
  Json body = Json::object();
  body["data"] = data;
  body["message"] = message;
  return Reply{200, "application/json", body.dump(), {}};
}

Reply errorReply(int status, const std::string& message, const FieldErrors& errors, const std::string& code) {
  Json body = Json::object();
  body["message"] = message;
  body["errors"] = Json::object();
  // `errors` starts as an object, so without field errors it is sent as {} and not as null.
  for (const auto& [field, texts] : errors) body["errors"][field] = texts;
  body["code"] = code.empty() ? Json(nullptr) : Json(code);
  return Reply{status, "application/json", body.dump(), {}};
}

Reply fieldError(const std::string& field, const std::string& text) {
  // For example, field "password" with text "Bad" gives message "Bad" and errors {"password":
  // ["Bad"]}.
  return errorReply(422, text, {{field, {text}}});
}

Reply unauthenticated() {
  return errorReply(401, "Unauthenticated.");
}

Reply notFound() {
  return errorReply(404, "Not found.");
}

Reply conflict(const std::string& message) {
  return errorReply(409, message);
}

}  // namespace lumarex::test_service
