#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex::testing {

// A preferences store for tests. It keeps values in memory, or passes them
// on to a backing store when given one (so the same counting and failing can
// sit in front of the real preference file). Kinds are kept exactly. Every
// call of set, setMany or remove counts as one write; each write lets the
// loop run once before it lands, as a real file write would.
class MemoryPreferencesStore : public PreferencesStore {
 public:
  enum class Writes { succeed, answerFalse, throwError };

  explicit MemoryPreferencesStore(std::shared_ptr<PreferencesStore> backing = nullptr) : backing_(std::move(backing)) {}

  std::optional<PreferenceValue> get(const std::string& key) const override {
    if (backing_) return backing_->get(key);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  std::vector<std::string> keys() const override {
    if (backing_) return backing_->keys();
    std::vector<std::string> out;
    for (const auto& [key, value] : values_) out.push_back(key);
    return out;
  }

  Task<bool> set(std::string key, PreferenceValue value) override {
    log_.push_back("set " + key);
    Writes outcome = co_await landing();
    bool stored = true;
    if (backing_) {
      stored = co_await backing_->set(std::move(key), std::move(value));
    } else {
      values_[key] = std::move(value);
    }
    co_return stored&& outcome == Writes::succeed;
  }

  Task<bool> setMany(std::vector<std::pair<std::string, PreferenceValue>> entries) override {
    std::string line = "setMany";
    for (const auto& entry : entries) line += " " + entry.first;
    log_.push_back(line);
    Writes outcome = co_await landing();
    bool stored = true;
    if (backing_) {
      stored = co_await backing_->setMany(std::move(entries));
    } else {
      for (auto& entry : entries) values_[entry.first] = std::move(entry.second);
    }
    co_return stored&& outcome == Writes::succeed;
  }

  Task<bool> remove(std::string key) override {
    log_.push_back("remove " + key);
    Writes outcome = co_await landing();
    bool stored = true;
    if (backing_) {
      stored = co_await backing_->remove(std::move(key));
    } else {
      values_.erase(key);
    }
    co_return stored&& outcome == Writes::succeed;
  }

  Task<void> reload() override {
    ++reloads_;
    if (backing_) co_await backing_->reload();
  }
  int reloads() const { return reloads_; }

  // Puts a value in place as if an earlier run had stored it; not a write.
  void seed(const std::string& key, PreferenceValue value) {
    if (backing_) {
      runUntilComplete(backing_->set(key, std::move(value)));
    } else {
      values_[key] = std::move(value);
    }
  }

  // How later writes end: stored and answered true; stored and answered
  // false (the file write failed); or nothing stored and an error thrown.
  void setWrites(Writes outcome) { outcome_ = outcome; }

  int writes() const { return static_cast<int>(log_.size()); }
  // One line per write: "set <key>", "setMany <key> <key>...", "remove <key>".
  const std::vector<std::string>& writeLog() const { return log_; }
  void clearWriteLog() { log_.clear(); }

 private:
  // One pass of the loop, then the outcome that was set when the write
  // began; a write set to fail throws here, before anything is stored.
  Task<Writes> landing() {
    Writes outcome = outcome_;
    co_await yieldToLoop();
    if (outcome == Writes::throwError) throw std::runtime_error("preference write failed");
    co_return outcome;
  }

  std::shared_ptr<PreferencesStore> backing_;
  std::map<std::string, PreferenceValue> values_;
  std::vector<std::string> log_;
  Writes outcome_ = Writes::succeed;
  int reloads_ = 0;
};

}  // namespace lumarex::testing
