#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "models/display_enumerations.hpp"
#include "models/intelligence/home_location.hpp"
#include "storage/preferences/preferences_store.hpp"

// How a setting's value is kept in the preferences store. Every codec names
// the type it holds in memory (Value) and the kind it is stored as (Stored),
// reads a stored value or an absent key (decode: the default lives here),
// and gives the stored form of a value (encode: none means the key is
// removed). A codec with `normalised` bounds what a setter is given.
namespace lumarex::settings {

inline std::optional<std::string_view> textView(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// An enumeration under its storage name; an absent or unknown name reads as
// the enumeration's fallback.
template <typename E>
struct EnumByName {
  using Value = E;
  using Stored = std::string;

  E decode(const std::optional<std::string>& stored) const { return fromStorage<E>(textView(stored)); }
  std::optional<PreferenceValue> encode(E value) const { return std::string(storageName(value)); }
};

// An enumeration under a name of its own; `fromName` gives the default for
// an absent or unknown name.
template <typename E>
struct EnumByOwnName {
  using Value = E;
  using Stored = std::string;

  std::string_view (*name)(E);
  E (*fromName)(std::optional<std::string_view>);

  E decode(const std::optional<std::string>& stored) const { return fromName(textView(stored)); }
  std::optional<PreferenceValue> encode(E value) const { return std::string(name(value)); }
};

// An enumeration under a whole number; `fromCount` gives the default for an
// absent or unknown number.
template <typename E>
struct EnumByCount {
  using Value = E;
  using Stored = std::int64_t;

  int (*count)(E);
  E (*fromCount)(std::optional<std::int64_t>);

  E decode(const std::optional<std::int64_t>& stored) const { return fromCount(stored); }
  std::optional<PreferenceValue> encode(E value) const { return std::int64_t{count(value)}; }
};

// A level: a whole number clamped to low..high when read and when set.
struct ClampedLevel {
  using Value = int;
  using Stored = std::int64_t;

  int fallback;
  int low;
  int high;

  int decode(const std::optional<std::int64_t>& stored) const {
    return static_cast<int>(std::clamp<std::int64_t>(stored.value_or(fallback), low, high));
  }
  int normalised(int value) const { return std::clamp(value, low, high); }
  std::optional<PreferenceValue> encode(int value) const { return std::int64_t{value}; }
};

// A whole number or none (the key absent), taken as stored.
struct OptionalCount {
  using Value = std::optional<std::int64_t>;
  using Stored = std::int64_t;

  Value decode(const std::optional<std::int64_t>& stored) const { return stored; }
  std::optional<PreferenceValue> encode(const Value& value) const {
    if (!value) return std::nullopt;
    return *value;
  }
};

// A real or none, read as stored; low..high bounds what a setter stores and
// what a reader uses, so a value written by hand outside it stays as it is.
struct BoundedReal {
  using Value = std::optional<double>;
  using Stored = double;

  double low;
  double high;

  Value decode(const std::optional<double>& stored) const { return stored; }
  Value normalised(const Value& value) const {
    if (!value) return std::nullopt;
    return std::clamp(*value, low, high);
  }
  std::optional<PreferenceValue> encode(const Value& value) const {
    if (!value) return std::nullopt;
    return *value;
  }
};

// A flag; an absent key reads as `fallback`. With `keptOnlyWhileTrue` false
// removes the key instead of storing false.
struct Flag {
  using Value = bool;
  using Stored = bool;

  bool fallback = false;
  bool keptOnlyWhileTrue = false;

  bool decode(const std::optional<bool>& stored) const { return stored.value_or(fallback); }
  std::optional<PreferenceValue> encode(bool value) const {
    if (!value && keptOnlyWhileTrue) return std::nullopt;
    return value;
  }
};

// A text taken as stored. None and the empty text are not stored: the empty
// text stays in memory as given until the next load reads none.
struct Text {
  using Value = std::optional<std::string>;
  using Stored = std::string;

  Value decode(const std::optional<std::string>& stored) const { return stored; }
  std::optional<PreferenceValue> encode(const Value& value) const {
    if (!value || value->empty()) return std::nullopt;
    return *value;
  }
};

// A text trimmed when read and when set; a blank text counts as none.
struct TrimmedText {
  using Value = std::optional<std::string>;
  using Stored = std::string;

  Value decode(const std::optional<std::string>& stored) const { return normalised(stored); }
  Value normalised(const Value& value) const;
  std::optional<PreferenceValue> encode(const Value& value) const {
    if (!value) return std::nullopt;
    return *value;
  }
};

// A text kept only when it is exactly one of `allowed`; any other counts as
// none, when read and when set.
struct TextAmong {
  using Value = std::optional<std::string>;
  using Stored = std::string;

  std::span<const std::string_view> allowed;

  Value decode(const std::optional<std::string>& stored) const { return normalised(stored); }
  Value normalised(const Value& value) const {
    if (value && std::find(allowed.begin(), allowed.end(), *value) != allowed.end()) return value;
    return std::nullopt;
  }
  std::optional<PreferenceValue> encode(const Value& value) const {
    if (!value) return std::nullopt;
    return *value;
  }
};

// A list of texts read as an insertion-ordered set (a repeat counts once);
// the empty set is kept as no key.
struct TextSet {
  using Value = std::vector<std::string>;
  using Stored = std::vector<std::string>;

  Value decode(const std::optional<Stored>& stored) const;
  std::optional<PreferenceValue> encode(const Value& value) const {
    if (value.empty()) return std::nullopt;
    return value;
  }
};

// A moment stored as local time in ISO 8601; text that does not parse reads
// as none.
struct LocalDate {
  using Value = std::optional<localtime::Moment>;
  using Stored = std::string;

  Value decode(const std::optional<std::string>& stored) const {
    if (!stored) return std::nullopt;
    return localtime::parse(*stored);
  }
  std::optional<PreferenceValue> encode(const Value& value) const {
    if (!value) return std::nullopt;
    return localtime::formatLocal(*value);
  }
};

// A home location as a JSON object in a text; empty text, text that is no
// JSON object, or an object without a position reads as none.
struct HomeLocationJson {
  using Value = std::optional<HomeLocation>;
  using Stored = std::string;

  Value decode(const std::optional<std::string>& stored) const;
  std::optional<PreferenceValue> encode(const Value& value) const {
    if (!value) return std::nullopt;
    return value->toJson().dump();
  }
};

}  // namespace lumarex::settings
