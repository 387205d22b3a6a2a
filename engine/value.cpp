/*
 * Builds, copies and compares the variant behind every channel value. Each constructor picks one
 * storage kind, moving strings and lists in, and the factories build lists and maps on top of
 * them. Comparison and lookup then work on the kind that was stored.
 */
#include "engine/value.hpp"

namespace lumarex::engine {

Value::Value() noexcept = default;
Value::Value(std::nullptr_t) noexcept {}
Value::Value(bool v) : storage_(v) {}
Value::Value(int v) : storage_(std::int64_t{v}) {}
Value::Value(std::int64_t v) : storage_(v) {}
Value::Value(double v) : storage_(v) {}
// Without this overload a string literal would turn into a bool, because pointer to bool is a
// built-in conversion and beats the one to std::string.
Value::Value(const char* v) : storage_(std::string(v)) {}
Value::Value(std::string v) : storage_(std::move(v)) {}
Value::Value(std::vector<std::uint8_t> v) : storage_(std::move(v)) {}
Value::Value(std::vector<std::int32_t> v) : storage_(std::move(v)) {}
Value::Value(std::vector<std::int64_t> v) : storage_(std::move(v)) {}
Value::Value(std::vector<float> v) : storage_(std::move(v)) {}
Value::Value(std::vector<double> v) : storage_(std::move(v)) {}
Value::Value(ValueList v) : storage_(std::move(v)) {}
Value::Value(ValueMap v) : storage_(std::move(v)) {}
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

Value Value::list(std::initializer_list<Value> items) {
  return Value(ValueList(items));
}

Value Value::map(std::initializer_list<std::pair<Value, Value>> entries) {
  return Value(ValueMap(entries));
}

// Kinds must match too: Value(1) differs from Value(1.0). Maps compare entry by entry in order,
// and a NaN differs from itself.
bool operator==(const Value& a, const Value& b) {
  return a.storage_ == b.storage_;
}

// A linear scan, so the first of several equal keys wins and keys that aren't strings are passed
// over. The pointer refers into this map and lasts until the map changes.
const Value* Value::find(std::string_view key) const {
  const auto* entries = getIf<ValueMap>();
  if (!entries) return nullptr;
  for (const auto& [k, v] : *entries) {
    if (const auto* s = k.getIf<std::string>(); s && *s == key) return &v;
  }
  return nullptr;
}

}  // namespace lumarex::engine
