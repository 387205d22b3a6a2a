#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace lumarex::engine {

class Value;

using ValueList = std::vector<Value>;
// Insertion-ordered: entries keep the order in which they were added or decoded.
using ValueMap = std::vector<std::pair<Value, Value>>;

// False for every type, for the last branch of a visitor over
// Value::Storage: `static_assert(kUnhandledAlternative<T>)` there turns a
// kind that no branch handles into a build error instead of a silent skip.
template <typename>
inline constexpr bool kUnhandledAlternative = false;

// A value that crosses a channel: null, bool, integer, double, string, typed
// lists, list and insertion-ordered map. Equality is deep.
class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<std::uint8_t>,
                               std::vector<std::int32_t>, std::vector<std::int64_t>, std::vector<float>,
                               std::vector<double>, ValueList, ValueMap>;

  // The members that copy, move, destroy and build the storage are compiled
  // once, in value.cpp: the storage is a variant of twelve kinds and every
  // source that spells them out inline pays for it.
  Value() noexcept;
  Value(std::nullptr_t) noexcept;
  Value(bool v);
  Value(int v);
  Value(std::int64_t v);
  Value(double v);
  Value(const char* v);
  Value(std::string v);
  Value(std::vector<std::uint8_t> v);
  Value(std::vector<std::int32_t> v);
  Value(std::vector<std::int64_t> v);
  Value(std::vector<float> v);
  Value(std::vector<double> v);
  Value(ValueList v);
  Value(ValueMap v);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value list(std::initializer_list<Value> items);
  static Value map(std::initializer_list<std::pair<Value, Value>> entries);

  bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(storage_);
  }
  // Throws std::bad_variant_access when the value holds another kind.
  template <typename T>
  const T& as() const {
    return std::get<T>(storage_);
  }
  template <typename T>
  T& as() {
    return std::get<T>(storage_);
  }
  template <typename T>
  const T* getIf() const {
    return std::get_if<T>(&storage_);
  }

  // The value stored under a string key of a map, or nullptr when this is not
  // a map or has no such key.
  const Value* find(std::string_view key) const;

  const Storage& storage() const { return storage_; }

  friend bool operator==(const Value& a, const Value& b);

 private:
  Storage storage_;
};

}  // namespace lumarex::engine
