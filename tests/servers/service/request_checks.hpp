#pragma once

#include <optional>
#include <string>

#include "service/replies.hpp"
#include "service/router.hpp"

// Checks the later areas share for what a request carries.
namespace lumarex::test_service {

// 422 with a field error under "body" when a body was sent that is not a
// JSON object; none for an empty body or an object.
std::optional<Reply> malformedBody(const RouteRequest& call);

// 1 to 120 letters, digits, "-" or "_": the form of every id the app sends.
bool safeSyncId(const std::string& id);

// A key that is present (not null) with a value that is not a text, or not
// a boolean: a wrong type for the field errors.
bool wrongText(const RouteRequest& call, const std::string& key);
bool wrongBool(const RouteRequest& call, const std::string& key);

// 422 whose message is the first field error's text.
Reply fieldErrors(const FieldErrors& errors);

}  // namespace lumarex::test_service
