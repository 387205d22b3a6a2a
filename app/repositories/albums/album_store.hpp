#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/async_queue.hpp"
#include "core/clock.hpp"
#include "core/task.hpp"
#include "models/album.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;
class Box;

// A session-bound store operation that was called before a sign-out purge:
// it is refused instead of writing into the emptied store.
class AlbumStorePurgedException : public std::runtime_error {
 public:
  AlbumStorePurgedException() : std::runtime_error("AlbumStorePurgedException") {}
};

// The album list and the ids of dropped albums in the box "albums", and the
// store lock that runs one read-change-write of the list at a time. Reads
// for display go without the lock; every write of the list and of the
// removed ids takes a `const Locked&`, which only the lock hands out.
class AlbumStore {
 public:
  // Proof that the store lock is held: made only by withStoreLock for the
  // run of its action. A function that must run under the lock takes a
  // `const Locked&`, so a call without the lock does not compile: the type,
  // not a name, says what a line may call. The lock is not re-entrant: code
  // holding a `Locked&` calls the forms that take it, never withStoreLock
  // again, which would wait for itself.
  class Locked {
   public:
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    friend class AlbumStore;
    Locked() = default;
  };

  static constexpr const char* kBoxName = "albums";
  static constexpr const char* kRecordsKey = "records";
  static constexpr const char* kRemovedAlbumIdsKey = "removedAlbumIds";
  // Album folder to the id its album had before a sign-out purge, kept
  // until the next non-empty load has handed the ids on.
  static constexpr const char* kCarriedAlbumIdsKey = "purgedFolderAlbumIds";

  AlbumStore(AppBoxOpener& boxes, const Clock& clock);
  AlbumStore(const AlbumStore&) = delete;
  AlbumStore& operator=(const AlbumStore&) = delete;

  // Runs `action(Locked&)` (returning a Task) once every store operation
  // queued before it has ended, and hands on its result or error; a failing
  // action never blocks or fails the ones after it.
  template <typename F>
  std::invoke_result_t<F&, Locked&> withStoreLock(F action) {
    auto turn = co_await lock_.acquire();
    Locked locked;
    co_return co_await action(locked);
  }

  // withStoreLock, but throws AlbumStorePurgedException instead of running
  // `action` when a sign-out purge ran between this call and its turn.
  template <typename F>
  std::invoke_result_t<F&, Locked&> withStoreLockOfThisSession(F action) {
    return sessionBound(session_, std::move(action));
  }

  // A store operation holds the lock or waits for it.
  bool busy() const noexcept { return lock_.busy(); }

  // The sign-out purge's first step under the store lock: every
  // session-bound operation called before it is refused from now on.
  void endSession(const Locked&) { ++session_; }
  std::uint64_t session() const { return session_; }

  // The stored list as written; without the lock it may be overtaken by a
  // write queued meanwhile. The list decoded last is kept until the box
  // changes, so a record stored without its times keeps the ones it was
  // given at that decoding.
  Task<std::vector<Album>> read();
  Task<void> write(const Locked&, const std::vector<Album>& albums);

  Task<std::set<std::string>> loadRemovedAlbumIds();
  Task<void> rememberRemovedAlbumIds(const Locked&, const std::vector<std::string>& ids);
  // Takes the lock itself.
  Task<void> forgetRemovedAlbumIds(std::set<std::string> ids);

  Task<std::map<std::string, std::string>> loadCarriedAlbumIds();
  // Takes the lock itself; writes nothing when there are none.
  Task<void> forgetCarriedAlbumIds();

  // The box the list lives in, shared with the listing caches.
  Task<std::shared_ptr<Box>> openBox();
  AppBoxOpener& boxes() { return boxes_; }

 private:
  template <typename F>
  std::invoke_result_t<F&, Locked&> sessionBound(std::uint64_t calledIn, F action) {
    auto turn = co_await lock_.acquire();
    if (calledIn != session_) throw AlbumStorePurgedException();
    Locked locked;
    co_return co_await action(locked);
  }

  Task<void> writeRemovedAlbumIds(const Locked&, const std::set<std::string>& ids);

  AppBoxOpener& boxes_;
  const Clock& clock_;
  AppBox box_;
  struct Decoded {
    std::weak_ptr<Box> box;
    std::uint64_t changeCount = 0;
    std::vector<Album> albums;
  };
  std::optional<Decoded> decoded_;
  std::uint64_t session_ = 0;
  AsyncQueue lock_;
};

}  // namespace lumarex
