#include "engine/value.hpp"

namespace lumarex::engine {

const Value* Value::find(std::string_view key) const {
  const auto* entries = getIf<ValueMap>();
  if (!entries) return nullptr;
  for (const auto& [k, v] : *entries) {
    if (const auto* s = k.getIf<std::string>(); s && *s == key) return &v;
  }
  return nullptr;
}

}  // namespace lumarex::engine
