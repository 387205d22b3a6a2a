#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/task.hpp"

namespace lumarex {

// One stored preference. The kind is kept exactly: a real that happens to be
// whole (200.0) stays a real, a whole number stays a whole number.
using PreferenceValue = std::variant<std::string, std::int64_t, double, bool, std::vector<std::string>>;

// The preferences store: typed values under text keys. Reads come from an
// in-memory copy made when the store was opened; writes and removals change
// that copy and the file and answer whether the file write succeeded.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;

  virtual std::optional<PreferenceValue> get(const std::string& key) const = 0;
  virtual std::vector<std::string> keys() const = 0;

  virtual Task<bool> set(std::string key, PreferenceValue value) = 0;
  // Several keys as one write of the file.
  virtual Task<bool> setMany(std::vector<std::pair<std::string, PreferenceValue>> entries) = 0;
  // Removing a key that is not there writes nothing and answers true.
  virtual Task<bool> remove(std::string key) = 0;

  bool contains(const std::string& key) const { return get(key).has_value(); }

  // Reads the file again, for values another process may have written
  // since. The in-memory copy is kept when the file is missing, damaged or
  // unreadable. Runs after the changes already asked for.
  virtual Task<void> reload() { co_return; }

  // True when the store holds nothing at all, counting entries kept in the
  // file whose forms the store does not offer.
  virtual bool holdsNoEntries() const { return keys().empty(); }

  // True when the file found at open could not be read as preferences and was
  // set aside, so the store started empty although the app had run before.
  virtual bool replacedDamagedFile() const { return false; }

  // Typed reads: empty when the key is missing or holds another kind.
  std::optional<std::string> getString(const std::string& key) const { return getAs<std::string>(key); }
  std::optional<std::int64_t> getInt(const std::string& key) const { return getAs<std::int64_t>(key); }
  std::optional<double> getDouble(const std::string& key) const { return getAs<double>(key); }
  std::optional<bool> getBool(const std::string& key) const { return getAs<bool>(key); }
  std::optional<std::vector<std::string>> getStringList(const std::string& key) const {
    return getAs<std::vector<std::string>>(key);
  }

 private:
  template <typename T>
  std::optional<T> getAs(const std::string& key) const {
    auto value = get(key);
    if (!value) return std::nullopt;
    if (auto* typed = std::get_if<T>(&*value)) return *typed;
    return std::nullopt;
  }
};

}  // namespace lumarex
