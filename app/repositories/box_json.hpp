#pragma once

#include <nlohmann/json.hpp>

#include "storage/box_store/box_value.hpp"

// Records kept in a box as its own lists and maps, so that a box read by a
// tool shows them as structured values rather than as encoded text.
namespace lumarex {

// null, booleans, integers, reals, texts, lists (BoxList) and maps (BoxMap
// with text keys, in the map's order).
BoxValue boxValueFromJson(const nlohmann::json& json);
BoxValue boxValueFromJson(const nlohmann::ordered_json& json);

// The inverse; declared lists become JSON arrays, a map key that is not a
// text becomes its JSON text, and values JSON has no form for (bytes, dates,
// references, big integers) become null.
nlohmann::json jsonFromBoxValue(const BoxValue& value);
// The same, keeping the order of map entries.
nlohmann::ordered_json orderedJsonFromBoxValue(const BoxValue& value);

}  // namespace lumarex
