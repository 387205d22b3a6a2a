/*
 * Converts between JSON and box values by recursion, one level of nesting per call. One template
 * serves each direction, so the sorted and the ordered JSON types follow the same rules and differ
 * only in the order of map entries: sorted by key in nlohmann::json, as inserted in ordered_json.
 * Numbers keep their kind, integer or real, except unsigned ones too large for a signed 64-bit
 * integer.
 */
#include "repositories/box_json.hpp"

#include <type_traits>

namespace lumarex {

namespace {

template <typename Json>
BoxValue fromJson(const Json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::boolean:
      return BoxValue(json.template get<bool>());
    case nlohmann::json::value_t::number_integer:
      return BoxValue(json.template get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const auto value = json.template get<std::uint64_t>();
      // 9223372036854775807 still fits the signed integer. 9223372036854775808 becomes a real, and
      // from there on neighbouring values can round to the same one, as 9223372036854775809 does.
      if (value > static_cast<std::uint64_t>(INT64_MAX)) return BoxValue(static_cast<double>(value));
      return BoxValue(static_cast<std::int64_t>(value));
    }
    case nlohmann::json::value_t::number_float:
      return BoxValue(json.template get<double>());
    case nlohmann::json::value_t::string:
      return BoxValue(json.template get<std::string>());
    case nlohmann::json::value_t::array: {
      BoxList list;
      list.items.reserve(json.size());
      for (const auto& element : json) list.items.push_back(fromJson(element));
      return BoxValue(std::move(list));
    }
    case nlohmann::json::value_t::object: {
      BoxMap map;
      map.entries.reserve(json.size());
      for (auto it = json.begin(); it != json.end(); ++it) map.entries.emplace_back(BoxValue(it.key()), fromJson(*it));
      return BoxValue(std::move(map));
    }
    // Null lands here, as do nlohmann's binary and discarded values, which get no box form of
    // their own.
    default:
      return BoxValue();
  }
}

template <typename Json>
Json toJson(const BoxValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, double> || std::is_same_v<V, bool> ||
                      std::is_same_v<V, std::string>) {
          return Json(v);
        } else if constexpr (std::is_same_v<V, BoxIntList> || std::is_same_v<V, BoxRealList> ||
                             std::is_same_v<V, BoxTextList>) {
          Json out = Json::array();
          for (const auto& item : v.items) out.push_back(item);
          return out;
        } else if constexpr (std::is_same_v<V, BoxBoolList>) {
          Json out = Json::array();
          for (bool b : v.items) out.push_back(b);
          return out;
        } else if constexpr (std::is_same_v<V, BoxList>) {
          Json out = Json::array();
          for (const auto& item : v.items) out.push_back(toJson<Json>(item));
          return out;
        } else if constexpr (std::is_same_v<V, BoxMap>) {
          Json out = Json::object();
          for (const auto& [key, item] : v.entries) {
            const auto* text = key.template getIf<std::string>();
            // A text key is used bare, because dump() would put quotes around it. An integer key 7
            // becomes "7", so a map that also has the text key "7" ends up with one member,
            // holding the later entry's value.
            out[text ? *text : toJson<Json>(key).dump()] = toJson<Json>(item);
          }
          return out;
        } else {
          return nullptr;
        }
      },
      value.data);
}

}  // namespace

BoxValue boxValueFromJson(const nlohmann::json& json) {
  return fromJson(json);
}

BoxValue boxValueFromJson(const nlohmann::ordered_json& json) {
  return fromJson(json);
}

nlohmann::json jsonFromBoxValue(const BoxValue& value) {
  return toJson<nlohmann::json>(value);
}

nlohmann::ordered_json orderedJsonFromBoxValue(const BoxValue& value) {
  return toJson<nlohmann::ordered_json>(value);
}

}  // namespace lumarex
