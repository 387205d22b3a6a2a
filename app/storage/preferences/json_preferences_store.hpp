#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/async_queue.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

// The preferences store as one JSON object in one file: texts as JSON
// strings, whole numbers as JSON integers, reals always with a fraction or
// exponent (200.0), flags as JSON booleans, lists of texts as arrays. Entries
// of any other form found in the file are kept as they are but not offered.
// The file is written one entry per line with compact values.
// Every change rewrites the whole file atomically on a worker thread; changes
// run one at a time in call order. Use from the loop's thread only.
class JsonPreferencesStore final : public PreferencesStore, public std::enable_shared_from_this<JsonPreferencesStore> {
 public:
  struct Options {
    std::filesystem::path file;
    // Asked before each change; when it answers false the change is refused
    // (answers false) and neither memory nor file change. Empty: always allowed.
    std::function<bool()> mayWrite;
    // Puts the new contents in place; by default creates the folder (0700)
    // and replaces the file atomically with mode 0600. Runs on a worker.
    std::function<void(const std::filesystem::path&, const std::string&)> writeFile;
  };

  // Reads the file on a worker. A missing file is an empty store. A file that
  // is not one the store could have written - not a JSON object, nested more
  // than kOwnJsonMaxDepth levels, larger than the preferences' size cap, or a
  // link, FIFO, folder or device - is moved aside under a name with the time
  // appended (when writes are allowed), logged as a warning, and the store
  // starts empty. A file the system refuses to read is an error.
  static Task<std::shared_ptr<JsonPreferencesStore>> open(Options options);

  std::optional<PreferenceValue> get(const std::string& key) const override;
  std::vector<std::string> keys() const override;
  Task<bool> set(std::string key, PreferenceValue value) override;
  Task<bool> setMany(std::vector<std::pair<std::string, PreferenceValue>> entries) override;
  Task<bool> remove(std::string key) override;
  Task<void> reload() override;
  bool replacedDamagedFile() const override { return replacedDamagedFile_; }
  bool holdsNoEntries() const override;

  const std::filesystem::path& file() const { return options_.file; }
  // Where a damaged file was moved, if it was.
  const std::filesystem::path& damagedCopy() const { return damagedCopy_; }

  JsonPreferencesStore(Options options, std::map<std::string, PreferenceValue> values, nlohmann::json foreign);

 private:
  Task<bool> change(std::vector<std::pair<std::string, std::optional<PreferenceValue>>> changes);
  std::string serialize() const;

  Options options_;
  std::map<std::string, PreferenceValue> values_;
  nlohmann::json foreign_;  // entries of forms the store does not offer, written back unchanged
  bool replacedDamagedFile_ = false;
  std::filesystem::path damagedCopy_;
  AsyncQueue queue_;
};

}  // namespace lumarex
