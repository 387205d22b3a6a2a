#pragma once

#include <map>
#include <string>
#include <type_traits>

#include "core/async_queue.hpp"

namespace lumarex {

// One first-come, first-served turn per folder, so that choosing a free name
// in a folder and writing the file there happen as one step. An entry lives
// only while work for its folder is pending. Runs on the loop's thread.
class FolderLocks {
 public:
  // Runs `action` (returning a Task) once every action queued before it on
  // `key` has ended, whether it succeeded or failed, and hands on its own
  // result or error.
  template <typename F>
  std::invoke_result_t<F&> run(std::string key, F action) {
    auto [it, added] = entries_.try_emplace(std::move(key));
    Entry& entry = it->second;
    ++entry.users;
    // Declared before the turn, so it leaves after the turn is passed on.
    Leave leave{*this, it};
    auto turn = co_await entry.queue.acquire();
    co_return co_await action();
  }

  std::size_t pendingFolders() const { return entries_.size(); }

 private:
  struct Entry {
    AsyncQueue queue;
    std::size_t users = 0;
  };
  using Entries = std::map<std::string, Entry>;

  struct Leave {
    FolderLocks& locks;
    Entries::iterator entry;
    ~Leave() {
      if (--entry->second.users == 0) locks.entries_.erase(entry);
    }
  };

  Entries entries_;
};

}  // namespace lumarex
