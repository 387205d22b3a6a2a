#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/sync/sync_records.hpp"

namespace lumarex {

// The direct downloads by client media id, in the order they were asked
// for: the conflict drain fetches them in that order and stops at the first
// that does not fit the run, so the oldest is never passed over by a later,
// smaller one. A replaced entry keeps its place. The list is short (a few
// conflicts or refused moves), so lookups walk it.
class DirectDownloads {
 public:
  using value_type = std::pair<std::string, DirectDownload>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

  iterator find(std::string_view id) {
    return std::ranges::find_if(entries_, [&](const value_type& entry) { return entry.first == id; });
  }
  const_iterator find(std::string_view id) const {
    return std::ranges::find_if(entries_, [&](const value_type& entry) { return entry.first == id; });
  }
  bool contains(std::string_view id) const { return find(id) != end(); }
  const DirectDownload& at(std::string_view id) const {
    const auto held = find(id);
    if (held == end()) throw std::out_of_range("no direct download of that id");
    return held->second;
  }

  // Adds at the end, or replaces the entry of `id` in its place.
  void insert_or_assign(const std::string& id, DirectDownload direct) {
    if (const auto held = find(id); held != end()) {
      held->second = std::move(direct);
    } else {
      entries_.emplace_back(id, std::move(direct));
    }
  }
  // Adds at the end unless `id` is held already; true when added.
  bool emplace(const std::string& id, DirectDownload direct) {
    if (contains(id)) return false;
    entries_.emplace_back(id, std::move(direct));
    return true;
  }
  DirectDownload& operator[](const std::string& id) {
    if (const auto held = find(id); held != end()) return held->second;
    return entries_.emplace_back(id, DirectDownload{}).second;
  }
  iterator erase(iterator at) { return entries_.erase(at); }
  std::size_t erase(std::string_view id) {
    const auto held = find(id);
    if (held == end()) return 0;
    entries_.erase(held);
    return 1;
  }

  bool operator==(const DirectDownloads&) const = default;

 private:
  std::vector<value_type> entries_;
};

}  // namespace lumarex
