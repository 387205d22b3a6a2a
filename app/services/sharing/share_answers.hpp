#pragma once

#include <vector>

#include "models/record_type_error.hpp"
#include "models/sharing/share_records.hpp"
#include "services/api/api_client.hpp"

// How the sharing calls take "data" out of an answer.
namespace lumarex::share_answers {

using Json = ApiClient::Json;

// "data", or null when it is missing or null.
inline const Json* dataOf(const Json& answer) {
  const auto data = answer.find("data");
  if (data == answer.end() || data->is_null()) return nullptr;
  return &*data;
}

// "data" as the one record the call answers: it must be an object.
template <typename Record>
Record required(const Json& answer, const char* record) {
  const Json* data = dataOf(answer);
  if (data == nullptr) throw RecordTypeError(std::string(record) + " answer has no \"data\"");
  return Record::fromJson(share_fields::requiredObject(*data, record));
}

// "data" as one record, an empty object standing in when it is missing.
template <typename Record>
Record orEmpty(const Json& answer, const char* record) {
  const Json* data = dataOf(answer);
  if (data == nullptr) return Record::fromJson(Json::object());
  return Record::fromJson(share_fields::requiredObject(*data, record));
}

// "data" as a list of records, none when it is missing; a list with one
// element that is not an object fails whole.
template <typename Record>
std::vector<Record> list(const Json& answer, const char* record) {
  const Json wrapped = Json::object({{"data", answer.contains("data") ? answer["data"] : Json(nullptr)}});
  return share_fields::objectList(wrapped, record, "data", Record::fromJson);
}

}  // namespace lumarex::share_answers
