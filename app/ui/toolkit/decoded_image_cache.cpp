/*
 * Decodes picture files into Cairo surfaces on worker threads and keeps the results in a list
 * ordered by last use, with a map from path and box to list entry. request and decode both end in
 * load, which answers from memory or decodes and then calls insert, where the byte budget is
 * enforced. The list, map and counters carry no lock: only the worker lambdas run elsewhere, and
 * they touch just their own copies. After each wait load checks that the cache still exists before
 * using it again.
 */
#include "ui/toolkit/decoded_image_cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "media/image/image_pixels.hpp"
#include "ui/toolkit/pixel_surface.hpp"
#include "ui/toolkit/quick_jpeg_surface.hpp"

namespace lumarex::ui {
namespace {

// Empty for a missing path or anything but a regular file. Nanoseconds are cut to whole
// microseconds: 5 s and 1,999 ns give 5,000,001.
std::optional<std::int64_t> modifiedMicros(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return std::int64_t(info.st_mtim.tv_sec) * 1'000'000 + info.st_mtim.tv_nsec / 1000;
}

Cairo::RefPtr<Cairo::ImageSurface> surfaceOf(std::optional<PixelBuffer> pixels) {
  if (!pixels) return {};
  return surfaceFromPixels(std::move(*pixels));
}

}  // namespace

std::size_t surfaceBytes(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  if (!surface) return 0;
  // The stride includes row padding, so this is the real buffer size: a stride of 400 and 50 rows
  // make 20,000 bytes.
  return std::size_t(surface->get_stride()) * std::size_t(surface->get_height());
}

Cairo::RefPtr<Cairo::ImageSurface> decodeImageSurface(const std::string& path, DecodeBox box) {
  // A tile's thumbnail: a plain JPEG decodes far quicker past libvips.
  if (box.cover && box.width > 0 && box.height > 0) {
    if (auto quick = quickJpegCoverSurface(path, box.width, box.height)) return quick;
  }
  return surfaceOf(decodeImagePixels(path, box));
}

Cairo::RefPtr<Cairo::ImageSurface> decodeImageSurfaceFromBytes(std::string_view bytes, DecodeBox box) {
  return surfaceOf(decodeImagePixelsFromBytes(bytes, box));
}

Cairo::RefPtr<Cairo::ImageSurface> decodeImageRegionSurface(const std::string& path, PixelRect region, int width,
                                                            int height) {
  return surfaceOf(decodeImageRegionPixels(path, region, width, height));
}

DecodedImageCache::DecodedImageCache(std::size_t budgetBytes, WorkerPool* pool) : budget_(budgetBytes), pool_(pool) {}

DecodedImageCache::~DecodedImageCache() {
  // Revoked first, so a load that resumes later finds its token dead and leaves the members alone.
  life_.revoke();
}

// A 200 by 100 cover box gives "200x100c|" and then the path. The version is left out on purpose,
// so a rewritten file replaces its old entry instead of sitting beside it.
std::string DecodedImageCache::slotOf(const std::string& path, DecodeBox box) {
  return std::to_string(box.width) + "x" + std::to_string(box.height) + (box.cover ? "c|" : "|") + path;
}

DecodedImageCache::Surface DecodedImageCache::find(const DecodedImageKey& key) {
  auto it = bySlot_.find(slotOf(key.path, key.box));
  // A version mismatch is a miss, but the stale entry stays for peek until insert replaces it.
  if (it == bySlot_.end() || it->second->key.modifiedMicros != key.modifiedMicros) return {};
  // Splicing moves the node without invalidating the iterator held in the map.
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->surface;
}

DecodedImageCache::Surface DecodedImageCache::peek(const std::string& path, DecodeBox box) {
  auto it = bySlot_.find(slotOf(path, box));
  if (it == bySlot_.end()) return {};
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->surface;
}

void DecodedImageCache::insert(DecodedImageKey key, Surface surface) {
  if (!surface) return;
  const std::size_t size = surfaceBytes(surface);
  // A picture larger than the whole budget is not kept; it would push out everything else and
  // still not fit.
  if (size > budget_) return;
  const std::string slot = slotOf(key.path, key.box);
  if (auto it = bySlot_.find(slot); it != bySlot_.end()) {
    bytes_ -= it->second->bytes;
    entries_.erase(it->second);
    bySlot_.erase(it);
  }
  entries_.push_front(Entry{std::move(key), std::move(surface), size});
  bySlot_.emplace(slot, entries_.begin());
  bytes_ += size;
  // With a budget of 100, entries of 60 (older) and 30 plus a new 40 make 130; dropping the 60
  // leaves 70. The new entry is at the front and fits by itself, so it survives.
  while (bytes_ > budget_ && !entries_.empty()) {
    const Entry& oldest = entries_.back();
    bytes_ -= oldest.bytes;
    bySlot_.erase(slotOf(oldest.key.path, oldest.key.box));
    entries_.pop_back();
  }
}

void DecodedImageCache::evictDecodedImages() {
  // Tells decodes already under way not to put their pictures back after the clear.
  ++evictions_;
  bySlot_.clear();
  entries_.clear();
  bytes_ = 0;
}

void DecodedImageCache::request(Request request, Done done) {
  tasks_.start(answer(std::move(request), std::move(done)), "Decoding a picture failed");
}

Task<DecodedImageCache::Surface> DecodedImageCache::decode(Ask ask) {
  co_return co_await load({.path = std::move(ask.path),
                           .box = ask.box,
                           .priority = ask.priority,
                           .drop = ask.drop,
                           .requester = life_.token()});
}

Task<void> DecodedImageCache::answer(Request request, Done done) {
  // Copied out because the request is moved into load, and both are needed after it.
  const LifeToken requester = request.requester;
  const std::stop_token drop = request.drop;
  Surface surface = co_await load(std::move(request));
  if (drop.stop_requested() || !requester) co_return;
  done(std::move(surface));
}

Task<DecodedImageCache::Surface> DecodedImageCache::load(Request request) {
  const LifeToken self = life_.token();
  // Counts this request until it ends, however it ends.
  struct Pending {
    DecodedImageCache* cache;
    LifeToken alive;
    // The cache may be gone when the coroutine frame is destroyed, hence the token check before
    // touching the count.
    ~Pending() {
      if (alive) --cache->pending_;
    }
  } pending{this, self};
  ++pending_;
  WorkerPool& pool = pool_ ? *pool_ : WorkerLanes::process().pool(Lane::cpu);
  const WorkerOptions options{.priority = request.priority, .stop = request.drop};
  const std::string path = request.path;
  if (!bySlot_.contains(slotOf(path, request.box))) {
    // Nothing decoded into this box before, so no version to compare with:
    // the file's version is read beside its decode, in one step.
    struct Decoded {
      std::optional<std::int64_t> version;
      Surface surface;
    };
    const std::uint64_t evictions = evictions_;
    Decoded decoded = co_await onWorker(
        pool,
        [path, box = request.box] {
          Decoded out;
          // Read before the decode: if the file is rewritten meanwhile, the stored version is the
          // older one and the next request decodes again.
          out.version = modifiedMicros(path);
          if (out.version) out.surface = decodeImageSurface(path, box);
          return out;
        },
        options);
    if (!self) throw Cancelled();
    if (decoded.version && evictions == evictions_)
      insert({request.path, *decoded.version, request.box}, decoded.surface);
    // Checked after the insert, so a finished decode is kept for later even though this request
    // was dropped.
    if (request.drop.stop_requested()) throw Cancelled();
    co_return std::move(decoded.surface);
  }
  // A picture is already held for this slot, so a cheap look at the file's time on the I/O lane
  // comes first and may spare the decode.
  const auto version = co_await onWorker(
      WorkerLanes::process().pool(Lane::io), [path] { return modifiedMicros(path); }, options);
  if (!self || request.drop.stop_requested() || !request.requester) throw Cancelled();
  if (!version) co_return Surface{};
  DecodedImageKey key{request.path, *version, request.box};
  if (auto hit = find(key)) co_return hit;
  const std::uint64_t evictions = evictions_;
  Surface surface = co_await onWorker(
      pool, [path, box = request.box] { return decodeImageSurface(path, box); }, options);
  if (!self) throw Cancelled();
  if (evictions == evictions_) insert(key, surface);
  if (request.drop.stop_requested()) throw Cancelled();
  co_return surface;
}

}  // namespace lumarex::ui
