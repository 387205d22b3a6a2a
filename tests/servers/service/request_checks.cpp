/*
 * Checks the shape of request input before handlers use it, answering either a ready 422 reply or
 * a plain yes or no for the handler to turn into its own field errors.
 */
#include "service/request_checks.hpp"

#include <httplib.h>

#include <regex>

namespace lumarex::test_service {

std::optional<Reply> malformedBody(const RouteRequest& call) {
  if (call.http.body.empty()) return std::nullopt;
  // With exceptions off, broken JSON yields a discarded value, which is not an object and so gets
  // the 422.
  const Json parsed = Json::parse(call.http.body, nullptr, false);
  if (parsed.is_object()) return std::nullopt;
  return fieldError("body", "The body must be a JSON object.");
}

bool safeSyncId(const std::string& id) {
  static const std::regex pattern("[A-Za-z0-9_-]{1,120}");
  return std::regex_match(id, pattern);
}

bool wrongText(const RouteRequest& call, const std::string& key) {
  return call.has(key) && !call.body[key].is_string();
}

bool wrongBool(const RouteRequest& call, const std::string& key) {
  return call.has(key) && !call.body[key].is_boolean();
}

Reply fieldErrors(const FieldErrors& errors) {
  return errorReply(422, errors.front().second.front(), errors);
}

}  // namespace lumarex::test_service
