/*
 * Keeps preferences in memory and mirrors them to one JSON object on disk. Opening reads the file
 * on a worker and splits its entries into values the store offers and foreign ones it only carries
 * along; a file it cannot use is moved aside if writing is allowed. Lookups answer from memory.
 * Setting and removing funnel into change, which waits for its turn in the queue, edits memory,
 * writes the whole file and undoes the edit if the write throws. Reloading takes a turn in the
 * same queue, so it does not swap the maps in the middle of a change.
 */
#include "storage/preferences/json_preferences_store.hpp"

#include <glib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/own_file.hpp"
#include "core/own_json.hpp"
#include "engine/glib_handles.hpp"
#include "storage/box_store/box_codec.hpp"

namespace lumarex {
namespace {

// Answers none for null, objects, arrays with anything but texts, and integers beyond the signed
// 64-bit range; takeEntries then keeps the entry as foreign. An empty array becomes an empty list
// of texts.
std::optional<PreferenceValue> fromJson(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::string:
      return j.get<std::string>();
    case nlohmann::json::value_t::boolean:
      return j.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return j.get<std::int64_t>();
    // The JSON parser reports non-negative integers as unsigned, so 5 comes through here, while
    // 9223372036854775808 is one past the largest int64 and stays foreign.
    case nlohmann::json::value_t::number_unsigned: {
      auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(v);
    }
    case nlohmann::json::value_t::number_float:
      return j.get<double>();
    case nlohmann::json::value_t::array: {
      std::vector<std::string> texts;
      for (const auto& item : j) {
        if (!item.is_string()) return std::nullopt;
        texts.push_back(item.get<std::string>());
      }
      return texts;
    }
    default:
      return std::nullopt;
  }
}

// The kind held picks the JSON type: a double 2.0 is written as 2.0 and so comes back as a real,
// not as an integer.
nlohmann::json toJson(const PreferenceValue& value) {
  return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

// Refuses what the file could not hold or give back the same.
void check(const std::string& key, const PreferenceValue& value) {
  // Dumping invalid UTF-8 would throw later, in serialize; refusing it here fails the caller
  // before memory is touched.
  if (!boxcodec::isValidUtf8(key)) throw std::invalid_argument("preference key is not valid UTF-8");
  // JSON has no NaN or infinity: the library would write null, which would come back as a foreign
  // entry.
  if (const auto* d = std::get_if<double>(&value); d && !std::isfinite(*d))
    throw std::invalid_argument("preference \"" + key + "\" is not a finite number");
  if (const auto* s = std::get_if<std::string>(&value); s && !boxcodec::isValidUtf8(*s))
    throw std::invalid_argument("preference \"" + key + "\" is not valid UTF-8");
  if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
    for (const auto& s : *list)
      if (!boxcodec::isValidUtf8(s)) throw std::invalid_argument("preference \"" + key + "\" is not valid UTF-8");
  }
}

void writePrivately(const std::filesystem::path& file, const std::string& bytes) {
  files::ensurePrivateDirectory(file.parent_path());
  files::writeAtomically(file, bytes, 0600);
}

std::string timestamp() {
  glib::DateTime now(g_date_time_new_now_utc());
  glib::Chars text(g_date_time_format(now.get(), "%Y%m%dT%H%M%SZ"));
  // Formatting can fail and give null; the copy's name then ends in "unknown".
  return text ? glib::text(text) : "unknown";
}

// What one read of the file yields, carried from the worker back to the store. The defaults also
// stand for a missing file, which is not damage.
struct Loaded {
  std::map<std::string, PreferenceValue> values;
  nlohmann::json foreign = nlohmann::json::object();
  bool damaged = false;
  std::filesystem::path damagedCopy;
};

// Offered entries as values, the others kept as they are.
void takeEntries(nlohmann::json& object, Loaded& loaded) {
  for (auto& [key, item] : object.items()) {
    // Each entry lands in exactly one of the two containers; serialize relies on that to write no
    // key twice.
    if (auto value = fromJson(item)) {
      loaded.values.emplace(key, std::move(*value));
    } else {
      loaded.foreign[key] = std::move(item);
    }
  }
}

// Sets a file that is not one the store could have written aside, so that
// the next write starts a new one and the old bytes stay for the user.
void setAside(const JsonPreferencesStore::Options& options, const std::string& why, Loaded& loaded) {
  // Set before the permission check and the rename, so it is true even when the file stays where
  // it was; damagedCopy is filled only after a rename that worked.
  loaded.damaged = true;
  // Moving the file is a write too, so a store that may not write leaves it in place. An unset
  // mayWrite counts as permission.
  if (options.mayWrite && !options.mayWrite()) {
    log::warning("The preferences file could not be read (" + why + "); starting with no preferences");
    return;
  }
  auto aside = options.file;
  aside += ".damaged-" + timestamp();
  // A rename moves a link, FIFO or folder as it is, without opening it.
  if (std::rename(options.file.c_str(), aside.c_str()) == 0) {
    loaded.damagedCopy = aside;
    log::warning("The preferences file could not be read (" + why + ") and was moved to " + aside.string() +
                 "; starting with no preferences");
  } else {
    log::warning("The preferences file could not be read (" + why + ") nor moved aside (" +
                 std::generic_category().message(errno) + "); starting with no preferences");
  }
}

Loaded load(const JsonPreferencesStore::Options& options) {
  Loaded loaded;
  std::optional<std::string> text;
  try {
    // A file the system refuses to read (OwnFileUnreadable) is a failure of
    // its own and goes to the caller.
    text = readOwnFileIfPresent(options.file, OwnFileKind::preferences);
  } catch (const OwnFileNotRegular&) {
    setAside(options, "not a regular file", loaded);
    return loaded;
  } catch (const OwnFileTooLarge&) {
    setAside(options, "larger than " + std::to_string(ownFileMaxBytes(OwnFileKind::preferences)) + " bytes", loaded);
    return loaded;
  }
  if (!text) return loaded;
  auto parsed = parseOwnJson(*text);
  // Frees the raw text, which the parsed tree no longer needs, before the entries are taken.
  text.reset();
  if (!parsed || !parsed->is_object()) {
    setAside(options, "not a JSON object of at most " + std::to_string(kOwnJsonMaxDepth) + " levels", loaded);
    return loaded;
  }
  takeEntries(*parsed, loaded);
  return loaded;
}

// The file as it is now, or none when it is missing or not one the store
// could have written; unlike opening, this never moves anything aside.
std::optional<Loaded> reread(const std::filesystem::path& file) {
  std::optional<std::string> text;
  try {
    text = readOwnFileIfPresent(file, OwnFileKind::preferences);
  } catch (const OwnFileNotRegular&) {
    return std::nullopt;
  } catch (const OwnFileTooLarge&) {
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  auto parsed = parseOwnJson(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  Loaded loaded;
  takeEntries(*parsed, loaded);
  return loaded;
}

}  // namespace

JsonPreferencesStore::JsonPreferencesStore(Options options, std::map<std::string, PreferenceValue> values,
                                           nlohmann::json foreign)
    : options_(std::move(options)), values_(std::move(values)), foreign_(std::move(foreign)) {
  // A caller may supply its own writer; after this line change can rely on there being one.
  if (!options_.writeFile) options_.writeFile = writePrivately;
}

Task<std::shared_ptr<JsonPreferencesStore>> JsonPreferencesStore::open(Options options) {
  // The job takes a copy, since options itself is moved into the store after the wait. What load
  // throws reaches the caller, and no store is made.
  auto job = [options] { return load(options); };
  Loaded loaded = co_await onWorker(Lane::io, std::move(job));
  auto store =
      std::make_shared<JsonPreferencesStore>(std::move(options), std::move(loaded.values), std::move(loaded.foreign));
  store->replacedDamagedFile_ = loaded.damaged;
  store->damagedCopy_ = loaded.damagedCopy;
  co_return store;
}

Task<void> JsonPreferencesStore::reload() {
  // Keeps the store alive across the waits even if its last outside owner lets go.
  auto self = shared_from_this();
  // Taken before the read, so that a change under way has written its file or undone its edit
  // first, and none starts until the maps are replaced.
  auto turn = co_await queue_.acquire();
  auto job = [file = options_.file] { return reread(file); };
  std::optional<Loaded> loaded;
  try {
    loaded = co_await onWorker(Lane::io, std::move(job));
  } catch (...) {
    log::failure("Preferences not read again", std::current_exception());
    co_return;
  }
  // A missing or unusable file leaves the entries in memory as they are, as does the failed read
  // above.
  if (!loaded) co_return;
  values_ = std::move(loaded->values);
  foreign_ = std::move(loaded->foreign);
}

std::optional<PreferenceValue> JsonPreferencesStore::get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Foreign entries count, so a file with nothing but a nested object is not empty. A store that
// started over after a damaged file does hold nothing; replacedDamagedFile_ tells that case apart.
bool JsonPreferencesStore::holdsNoEntries() const {
  return keys().empty() && foreign_.empty();
}

// Lists only the offered values, in the map's order; foreign keys are left out.
std::vector<std::string> JsonPreferencesStore::keys() const {
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

Task<bool> JsonPreferencesStore::set(std::string key, PreferenceValue value) {
  std::vector<std::pair<std::string, std::optional<PreferenceValue>>> changes;
  changes.emplace_back(std::move(key), std::move(value));
  co_return co_await change(std::move(changes));
}

// All entries go out in one write and are kept or undone together. They are applied in order, so
// for a key given twice the last value wins.
Task<bool> JsonPreferencesStore::setMany(std::vector<std::pair<std::string, PreferenceValue>> entries) {
  std::vector<std::pair<std::string, std::optional<PreferenceValue>>> changes;
  changes.reserve(entries.size());
  for (auto& [key, value] : entries) changes.emplace_back(std::move(key), std::move(value));
  co_return co_await change(std::move(changes));
}

Task<bool> JsonPreferencesStore::remove(std::string key) {
  std::vector<std::pair<std::string, std::optional<PreferenceValue>>> changes;
  // An empty optional is how change is told to remove the key.
  changes.emplace_back(std::move(key), std::nullopt);
  co_return co_await change(std::move(changes));
}

// One entry per line, each value on its line without indentation: the
// file's size follows its content, however deeply a kept entry nests.
std::string JsonPreferencesStore::serialize() const {
  std::string out = "{";
  bool first = true;
  auto put = [&](const std::string& key, const nlohmann::json& value) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    // Dumping the key as a JSON string adds the quotes and escapes what needs it.
    out += nlohmann::json(key).dump();
    out += ": ";
    out += value.dump();
  };
  // Both hold their keys in the same order and never the same key.
  auto own = values_.begin();
  auto kept = foreign_.cbegin();
  const auto keptEnd = foreign_.cend();
  while (own != values_.end() || kept != keptEnd) {
    // Merges the two sorted sequences: own keys a and c with a kept key b come out as a, b, c.
    // Each end is tested before that side's key is read, and once one side runs out the rest of
    // the other follows.
    if (kept == keptEnd || (own != values_.end() && own->first < kept.key())) {
      put(own->first, toJson(own->second));
      ++own;
    } else {
      put(kept.key(), kept.value());
      ++kept;
    }
  }
  // With no entries the result is "{}" and a line break.
  out += first ? "}\n" : "\n}\n";
  return out;
}

Task<bool> JsonPreferencesStore::change(std::vector<std::pair<std::string, std::optional<PreferenceValue>>> changes) {
  // Checks every value before the first edit, so one bad entry among many throws and leaves memory
  // and file untouched.
  for (const auto& [key, value] : changes) {
    if (value) check(key, *value);
  }
  auto self = shared_from_this();
  // One change at a time: each write carries the whole content, so an overlapping one could put
  // older content over newer, and an undo could wipe out another caller's edit.
  auto turn = co_await queue_.acquire();

  // Removing keys that are not there is no change at all.
  bool changesSomething = false;
  for (const auto& [key, value] : changes) {
    // Setting counts as a change even when the value is the same; removing counts only when the
    // key is among the offered or the foreign entries.
    if (value || values_.count(key) != 0 || foreign_.contains(key)) changesSomething = true;
  }
  if (!changesSomething) co_return true;
  // Asked after the wait, so the answer is current, and before any edit, so a refusal needs no
  // undo. Removing an absent key has already answered true above.
  if (options_.mayWrite && !options_.mayWrite()) co_return false;

  // Kept entries can be large: those a change replaces are moved out and
  // moved back on failure rather than the whole set copied.
  const auto savedValues = values_;
  std::vector<std::pair<std::string, nlohmann::json>> replacedForeign;
  for (auto& [key, value] : changes) {
    // A key that gets a value must leave foreign_, or serialize would write it twice. If one call
    // names a key twice, only the first pass finds it here, so the undo holds the original entry.
    if (auto it = foreign_.find(key); it != foreign_.end()) {
      replacedForeign.emplace_back(key, std::move(*it));
      foreign_.erase(it);
    }
    if (value) {
      values_.insert_or_assign(key, std::move(*value));
    } else {
      values_.erase(key);
    }
  }
  std::exception_ptr error;
  try {
    // serialize runs before the job leaves for the worker, which gets its own bytes and path and
    // touches neither map. Lookups made during the write already see the new values. A throw from
    // serialize lands in the same handler and is undone too.
    auto job = [write = options_.writeFile, file = options_.file, bytes = serialize()] { write(file, bytes); };
    co_await onWorker(Lane::io, std::move(job));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // Restoring the whole map drops added keys and brings back removed or overwritten ones; the
    // foreign entries then return under keys the map has given up.
    values_ = savedValues;
    for (auto& [key, value] : replacedForeign) foreign_[key] = std::move(value);
    log::failure("Preferences could not be written", error);
    co_return false;
  }
  co_return true;
}

}  // namespace lumarex
