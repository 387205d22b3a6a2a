#pragma once

#include <cairomm/surface.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "core/worker_pool.hpp"
#include "media/image/decode_box.hpp"
#include "media/image/image_region_decoder.hpp"
#include "media/thumbnails/decoded_image_memory.hpp"

namespace lumarex::ui {

using lumarex::DecodeBox;

// One decoded picture: the file (and its version, so a file rewritten in
// place is decoded again) and the box it was decoded into.
struct DecodedImageKey {
  std::string path;
  std::int64_t modifiedMicros = 0;
  DecodeBox box;
  bool operator==(const DecodedImageKey&) const = default;
};

// Bytes a surface holds in memory.
std::size_t surfaceBytes(const Cairo::RefPtr<Cairo::ImageSurface>& surface);

// `decodeImagePixels` as a premultiplied ARGB32 surface (a plain JPEG into a
// cover box past libvips); empty when it cannot be read or decoded, or when
// a decode at its own size would pass the pixel limit. Blocking: call it on
// a worker.
Cairo::RefPtr<Cairo::ImageSurface> decodeImageSurface(const std::string& path, DecodeBox box);

// `decodeImagePixelsFromBytes` as a surface; empty when the bytes cannot be
// decoded. Blocking: call it on a worker.
Cairo::RefPtr<Cairo::ImageSurface> decodeImageSurfaceFromBytes(std::string_view bytes, DecodeBox box);

// `decodeImageRegionPixels` as a surface; empty when it cannot be decoded.
// Blocking: call it on a worker.
Cairo::RefPtr<Cairo::ImageSurface> decodeImageRegionSurface(const std::string& path, PixelRect region, int width,
                                                            int height);

// The pictures the canvases draw, decoded on the CPU lane and kept as Cairo
// surfaces, least recently used dropped first once their bytes pass the
// budget. Lives on the UI thread; answers arrive there, as later loop steps.
class DecodedImageCache final : public DecodedImageMemory {
 public:
  using Surface = Cairo::RefPtr<Cairo::ImageSurface>;
  // Called on the UI thread with the picture, or an empty surface when the
  // file cannot be decoded.
  using Done = std::function<void(Surface)>;

  struct Request {
    std::string path;
    DecodeBox box;
    // Visible tiles go ahead of prefetch.
    Priority priority = Priority::visible;
    // A canvas's `Generation::stopToken()`: once it stops, a request not yet
    // decoded is dropped and never answers.
    std::stop_token drop;
    // The asking view; a view gone before the answer is not called.
    LifeToken requester;
  };

  // `pool` runs the decodes: the process's CPU lane when not given.
  explicit DecodedImageCache(std::size_t budgetBytes, WorkerPool* pool = nullptr);
  DecodedImageCache(const DecodedImageCache&) = delete;
  DecodedImageCache& operator=(const DecodedImageCache&) = delete;
  ~DecodedImageCache() override;

  // Answers from memory when the file has not changed since it was decoded
  // into this box, else decodes it.
  void request(Request request, Done done);

  // One picture to decode, for a caller that awaits it.
  struct Ask {
    std::string path;
    DecodeBox box;
    Priority priority = Priority::visible;
    // Once it stops, a picture not yet decoded is dropped.
    std::stop_token drop;
  };
  // As `request`, awaited: the picture, or an empty surface when the file
  // cannot be read or decoded. Throws Cancelled when dropped before it was
  // decoded, or when the cache went first. Destroying the awaiting task
  // stops its work.
  Task<Surface> decode(Ask ask);

  // The picture last decoded for this path and box, without looking at the
  // file; empty when there is none. Counts as a use.
  Surface peek(const std::string& path, DecodeBox box);

  void insert(DecodedImageKey key, Surface surface);
  void evictDecodedImages() override;

  std::size_t bytes() const noexcept { return bytes_; }
  std::size_t count() const noexcept { return entries_.size(); }
  std::size_t budgetBytes() const noexcept { return budget_; }
  // Requests not yet answered or dropped.
  int pending() const noexcept { return pending_; }

 private:
  struct Entry {
    DecodedImageKey key;
    Surface surface;
    std::size_t bytes = 0;
  };
  using Entries = std::list<Entry>;  // most recently used first

  Task<void> answer(Request request, Done done);
  // Throws Cancelled once `drop` stops or the requester goes before the
  // picture is decoded.
  Task<Surface> load(Request request);
  Surface find(const DecodedImageKey& key);
  static std::string slotOf(const std::string& path, DecodeBox box);

  std::size_t budget_;
  WorkerPool* pool_;
  std::size_t bytes_ = 0;
  Entries entries_;
  // Path and box to the newest entry for them.
  std::unordered_map<std::string, Entries::iterator> bySlot_;
  std::uint64_t evictions_ = 0;
  int pending_ = 0;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
