/*
 * Plays the album listing library in memory. Each streamAlbumMedia call adds a FakeScan; the test
 * fetches it with scan(), pushes batches and finishes it, while the produce coroutine waits in
 * EndWait until finish resumes it. The cache calls work on public maps, and the counters and lists
 * beside them show the test what was asked for. A scan holds one sink and one waiter without a
 * lock, so it serves a single listener and is driven from one thread.
 */
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/main_context.hpp"
#include "providers/album_listing_library.hpp"

namespace lumarex::testing {

// One scan the listing asked for; the test hands it batches and ends it.
class FakeScan {
 public:
  explicit FakeScan(std::string albumId) : albumId_(std::move(albumId)) {}

  const std::string& albumId() const { return albumId_; }
  // False until the stream has started, because only produce sets the sink.
  bool listening() const { return sink_.has_value() && !sink_->cancelled() && !ended_; }
  bool cancelled() const { return sink_.has_value() && sink_->cancelled(); }

  // The library's event: every item found so far.
  void push(std::vector<AlbumMediaItem> batch) {
    // Events carry the whole list: pushes of 2 and then 3 items send lists of 2 and 5. A batch
    // pushed before anyone listens is kept and goes out with the next push.
    soFar_ = soFar_.appended(std::move(batch));
    if (sink_) sink_->add(soFar_);
  }
  // Every item pushed so far, as the last event held them.
  const MediaItemList& soFar() const { return soFar_; }
  void finish(std::exception_ptr error = nullptr) {
    // Only the first call counts, so the provider's destructor or a late cancel cannot replace the
    // error or resume twice.
    if (ended_) return;
    ended_ = true;
    error_ = error;
    // The waiter is cleared before it is resumed, because the producer runs on inside this call.
    if (auto waiting = std::exchange(waiter_, {})) waiting.resume();
  }

  Task<void> produce(StreamSink<MediaItemList> sink) {
    sink_ = sink;
    // A listener that goes away ends the producer at a later loop step.
    std::stop_callback onStop(sink.stopToken(), [this] { postTo(currentContextRef().get(), [this] { finish(); }); });
    // A scan that ended before it was listened to passes straight through; finish had no waiter to
    // wake then, so suspending would wait forever.
    co_await EndWait{this};
    if (error_) std::rethrow_exception(error_);
  }

 private:
  struct EndWait {
    FakeScan* scan;
    bool await_ready() const noexcept { return scan->ended_; }
    void await_suspend(std::coroutine_handle<> h) noexcept { scan->waiter_ = h; }
    void await_resume() const noexcept {}
  };

  std::string albumId_;
  std::optional<StreamSink<MediaItemList>> sink_;
  MediaItemList soFar_;
  std::coroutine_handle<> waiter_;
  bool ended_ = false;
  std::exception_ptr error_;
};

// The library for the album view: scans that the test drives, listing
// cache entries kept as the library keeps them (by sort key), and every
// write and drop recorded.
class FakeAlbumsProvider final : public AlbumListingLibrary {
 public:
  struct CacheEntry {
    std::string sortKey;
    Items items;
  };
  struct CoverReport {
    std::string albumId;
    std::string previewPath;
    std::optional<AlbumAutoCover> cover;
  };

  // Finishing the scans lets waiting producers run to their end. The loop then works off whatever
  // is still queued, while the scans that queued callbacks point to are alive.
  ~FakeAlbumsProvider() override {
    for (auto& scan : scans) scan->finish();
    while (iterateCurrentContext(false)) {
    }
  }

  Stream<MediaItemList> streamAlbumMedia(std::string albumId) override {
    auto scan = std::make_shared<FakeScan>(albumId);
    scans.push_back(scan);
    // The lambda shares ownership, so the scan can outlive the provider's own list.
    return Stream<MediaItemList>([scan](StreamSink<MediaItemList> sink) { return scan->produce(sink); });
  }
  Task<std::optional<Items>> loadCachedAlbumPreview(std::string albumId, std::string sortKey) override {
    ++previewReads;
    co_return read(albumId, sortKey, kPreviewSize);
  }
  Task<std::optional<Items>> loadCachedAlbumOrder(std::string albumId, std::string sortKey) override {
    ++orderReads;
    if (beforeOrder) co_await beforeOrder();
    // Read after the wait, so a change made to the cache while the answer was held back shows in
    // it.
    co_return read(albumId, sortKey, std::nullopt);
  }
  Task<void> storeAlbumMediaCache(std::string albumId, SharedMediaItems items, std::string sortKey) override {
    writes.push_back(albumId);
    stored[albumId] = items;
    // Null items are cached as an empty entry, which read answers like no entry at all.
    cache[albumId] = CacheEntry{std::move(sortKey), items ? items->toVector() : Items{}};
    co_return;
  }
  Task<void> invalidateAlbumPreviewCache(std::string albumId) override {
    invalidated.push_back(albumId);
    // Only the cache entry goes; stored and writes keep their record of what was written.
    cache.erase(albumId);
    co_return;
  }
  Task<void> forgetLibraryListing() override {
    ++forgotten;
    cache.clear();
    co_return;
  }
  std::int64_t libraryRevision() const override { return revision; }
  bool remotelyChanged(const std::string& albumId) const override { return remoteChanged.contains(albumId); }
  Task<void> updateAlbumAutoPreview(std::string albumId, std::string previewPath,
                                    std::optional<AlbumAutoCover> autoCover) override {
    covers.push_back({std::move(albumId), std::move(previewPath), std::move(autoCover)});
    co_return;
  }

  // The newest scan of an album.
  FakeScan& scan(const std::string& albumId) {
    // Later scans are appended, so searching from the back finds the newest one when an album was
    // scanned more than once.
    for (auto it = scans.rbegin(); it != scans.rend(); ++it) {
      if ((*it)->albumId() == albumId) return **it;
    }
    throw std::logic_error("no scan of " + albumId);
  }
  std::size_t scanCount(const std::string& albumId) const {
    std::size_t n = 0;
    for (const auto& scan : scans) n += scan->albumId() == albumId ? 1 : 0;
    return n;
  }

  static constexpr std::size_t kPreviewSize = 25;

  std::vector<std::shared_ptr<FakeScan>> scans;
  std::map<std::string, CacheEntry> cache;
  // The lists as the writes were handed them.
  std::map<std::string, SharedMediaItems> stored;
  std::vector<std::string> writes;
  std::vector<std::string> invalidated;
  int forgotten = 0;
  int previewReads = 0;
  int orderReads = 0;
  // When given, awaited before a cached order is answered.
  std::function<Task<void>()> beforeOrder;
  // Nothing in the fake raises this; a test that wants a changed library sets it.
  std::int64_t revision = 0;
  std::set<std::string> remoteChanged;
  std::vector<CoverReport> covers;

 private:
  std::optional<Items> read(const std::string& albumId, const std::string& sortKey,
                            std::optional<std::size_t> limit) const {
    auto found = cache.find(albumId);
    // A missing album, another sort key and an empty list all count as a miss. With 40 cached
    // items a preview gets the first 25 and an order read gets all 40.
    if (found == cache.end() || found->second.sortKey != sortKey || found->second.items.empty()) return std::nullopt;
    Items items = found->second.items;
    if (limit && items.size() > *limit) items.resize(*limit);
    return items;
  }
};

}  // namespace lumarex::testing
