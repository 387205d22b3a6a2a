#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace lumarex::test_service {

using Json = nlohmann::ordered_json;

// What a route answers; the dispatcher writes it out.
struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Field errors in the order the answer lists them.
using FieldErrors = std::vector<std::pair<std::string, std::vector<std::string>>>;

// {"data": data}: every successful answer of the API.
Reply dataReply(const Json& data, int status = 200);
// {"data": data, "message": message}.
Reply dataReply(const Json& data, const std::string& message);
// {"message", "errors", "code"} in that order; "errors" lists its fields in
// the order given, "code" is null without a machine-readable reason.
Reply errorReply(int status, const std::string& message, const FieldErrors& errors = {}, const std::string& code = {});
// 422 with one field error, whose text is also the message.
Reply fieldError(const std::string& field, const std::string& text);
Reply unauthenticated();
Reply notFound();
Reply conflict(const std::string& message);

}  // namespace lumarex::test_service
