#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lumarex {

// A box key: an unsigned 32-bit integer or a text of at most 255 UTF-8 bytes.
using BoxKey = std::variant<std::uint32_t, std::string>;

// Integer keys first, by value; then text keys by UTF-16 code units.
bool boxKeyLess(const BoxKey& a, const BoxKey& b);
// The order of two text keys, both valid UTF-8.
bool boxTextLess(std::string_view a, std::string_view b);
struct BoxKeyLess {
  bool operator()(const BoxKey& a, const BoxKey& b) const { return boxKeyLess(a, b); }
};

struct BoxValue;

// Lists whose element type is declared; each has its own stored kind even
// when empty.
struct BoxBytes {
  std::vector<std::uint8_t> items;
  bool operator==(const BoxBytes&) const = default;
};
struct BoxIntList {
  std::vector<std::int64_t> items;
  bool operator==(const BoxIntList&) const = default;
};
struct BoxRealList {
  std::vector<double> items;
  bool operator==(const BoxRealList&) const = default;
};
struct BoxBoolList {
  std::vector<bool> items;
  bool operator==(const BoxBoolList&) const = default;
};
struct BoxTextList {
  std::vector<std::string> items;
  bool operator==(const BoxTextList&) const = default;
};
// A list of anything, nulls included.
struct BoxList {
  std::vector<BoxValue> items;
  bool operator==(const BoxList&) const;
};
// A map in insertion order; keys are values too.
struct BoxMap {
  std::vector<std::pair<BoxValue, BoxValue>> entries;
  bool operator==(const BoxMap&) const;
};
// Keys of entries in another box.
struct BoxObjectRefs {
  std::string boxName;
  std::vector<BoxKey> keys;
  bool operator==(const BoxObjectRefs&) const = default;
};
struct BoxDateTime {
  std::int64_t millisecondsSinceEpoch = 0;
  bool utc = true;
  bool operator==(const BoxDateTime&) const = default;
};
// An integer of any size, as its decimal digits (an optional "-" first).
struct BoxBigInt {
  std::string digits;
  bool operator==(const BoxBigInt&) const = default;
};

struct BoxValue {
  using Variant =
      std::variant<std::monostate, std::int64_t, double, bool, std::string, BoxBytes, BoxIntList, BoxRealList,
                   BoxBoolList, BoxTextList, BoxList, BoxMap, BoxObjectRefs, BoxDateTime, BoxBigInt>;
  Variant data;

  // Copying, moving, destroying and comparing the variant of fifteen kinds
  // are compiled once, in box_value.cpp, rather than in every source.
  BoxValue() noexcept;
  BoxValue(const BoxValue& other);
  BoxValue(BoxValue&& other) noexcept;
  BoxValue& operator=(const BoxValue& other);
  BoxValue& operator=(BoxValue&& other) noexcept;
  ~BoxValue();
  template <typename T>
  requires std::is_constructible_v<Variant, T&&> &&(!std::is_same_v<std::decay_t<T>, BoxValue>)BoxValue(T&& value)
      : data(std::forward<T>(value)) {}
  BoxValue(const char* text) : data(std::string(text)) {}
  BoxValue(int value) : data(static_cast<std::int64_t>(value)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(data); }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(data);
  }
  template <typename T>
  const T* getIf() const {
    return std::get_if<T>(&data);
  }

  bool operator==(const BoxValue& other) const;
};

// The texts of a list stored either as a declared text list or as a plain
// list that holds only texts; empty when it is neither.
bool boxTextListItems(const BoxValue& value, std::vector<std::string>& out);

}  // namespace lumarex
