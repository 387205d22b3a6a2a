#include "ui/toolkit/decoded_image_cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vips/vips8>

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/image_decode_chain.hpp"
#include "ui/toolkit/quick_jpeg_surface.hpp"

namespace lumarex::ui {
namespace {

// vips_thumbnail's "no limit" for a side left free.
constexpr int kFreeSide = VIPS_MAX_COORD;

std::optional<std::int64_t> modifiedMicros(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return std::int64_t(info.st_mtim.tv_sec) * 1'000'000 + info.st_mtim.tv_nsec / 1000;
}

// 8-bit sRGB with alpha, premultiplied, as Cairo wants it.
vips::VImage premultipliedRgba(vips::VImage image) {
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.bands() == 3) image = image.bandjoin_const({255});
  if (image.bands() > 4) image = image.extract_band(0, vips::VImage::option()->set("n", 4));
  image = image.premultiply().cast(VIPS_FORMAT_UCHAR);
  return image;
}

Cairo::RefPtr<Cairo::ImageSurface> toSurface(const vips::VImage& rgba) {
  const int width = rgba.width();
  const int height = rgba.height();
  std::size_t size = 0;
  void* raw = rgba.write_to_memory(&size);
  if (!raw) return {};
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  if (size < std::size_t(width) * height * 4 || surface->get_stride() < width * 4) {
    g_free(raw);
    return {};
  }
  surface->flush();
  const auto* from = static_cast<const unsigned char*>(raw);
  unsigned char* to = surface->get_data();
  const int stride = surface->get_stride();
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = from + std::size_t(y) * width * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(to + std::size_t(y) * stride);
    for (int x = 0; x < width; ++x, in += 4) {
      out[x] = (std::uint32_t(in[3]) << 24) | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
    }
  }
  g_free(raw);
  surface->mark_dirty();
  return surface;
}

}  // namespace

std::size_t surfaceBytes(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  if (!surface) return 0;
  return std::size_t(surface->get_stride()) * std::size_t(surface->get_height());
}

Cairo::RefPtr<Cairo::ImageSurface> decodeImageSurface(const std::string& path, DecodeBox box) {
  ensureImageCodec();
  try {
    if (box.width <= 0 && box.height <= 0) {
      auto header = vips::VImage::new_from_file(path.c_str());
      if (exceedsPixelLimit(header.width(), header.height())) return {};
    }
    if (box.cover && box.width > 0 && box.height > 0) {
      // A tile's thumbnail: a plain JPEG decodes far quicker past libvips.
      if (auto quick = quickJpegCoverSurface(path, box.width, box.height)) return quick;
      auto image = vips::VImage::thumbnail(path.c_str(), box.width,
                                           vips::VImage::option()
                                               ->set("height", box.height)
                                               ->set("size", VIPS_SIZE_BOTH)
                                               ->set("crop", VIPS_INTERESTING_CENTRE));
      return toSurface(premultipliedRgba(image));
    }
    const int width = box.width > 0 ? box.width : kFreeSide;
    const int height = box.height > 0 ? box.height : kFreeSide;
    auto image = vips::VImage::thumbnail(path.c_str(), width,
                                         vips::VImage::option()->set("height", height)->set("size", VIPS_SIZE_DOWN));
    return toSurface(premultipliedRgba(image));
  } catch (const vips::VError&) {
    return {};
  }
}

Cairo::RefPtr<Cairo::ImageSurface> decodeImageSurfaceFromBytes(std::string_view bytes, DecodeBox box) {
  ensureImageCodec();
  const int width = std::max(1, box.width);
  const int height = std::max(1, box.height);
  try {
    // The blob only borrows the bytes, which outlive the call.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    vips::VImage image;
    try {
      image = vips::VImage::thumbnail_buffer(
          blob, width, vips::VImage::option()->set("height", height)->set("size", VIPS_SIZE_DOWN));
    } catch (...) {
      vips_area_unref(VIPS_AREA(blob));
      throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    return toSurface(premultipliedRgba(image));
  } catch (const vips::VError&) {
  }
  DecodeResult decoded = decodeWithWorkerChain(bytes);
  if (!decoded.image) return {};
  try {
    bakeOrientation(*decoded.image);
    vips::VImage pixels = decoded.image->pixels;
    const double scale = std::min({1.0, double(width) / pixels.width(), double(height) / pixels.height()});
    if (scale < 1.0) {
      pixels =
          resizeAveraging(pixels, std::max(1, int(pixels.width() * scale)), std::max(1, int(pixels.height() * scale)));
    }
    return toSurface(premultipliedRgba(pixels));
  } catch (const vips::VError&) {
    return {};
  }
}

Cairo::RefPtr<Cairo::ImageSurface> decodeImageRegionSurface(const std::string& path, PixelRect region, int width,
                                                            int height) {
  try {
    auto image = decodeImageRegion(path, region, width, height);
    if (!image) return {};
    return toSurface(premultipliedRgba(*image));
  } catch (const vips::VError&) {
    return {};
  }
}

DecodedImageCache::DecodedImageCache(std::size_t budgetBytes, WorkerPool* pool) : budget_(budgetBytes), pool_(pool) {}

DecodedImageCache::~DecodedImageCache() {
  life_.revoke();
}

std::string DecodedImageCache::slotOf(const std::string& path, DecodeBox box) {
  return std::to_string(box.width) + "x" + std::to_string(box.height) + (box.cover ? "c|" : "|") + path;
}

DecodedImageCache::Surface DecodedImageCache::find(const DecodedImageKey& key) {
  auto it = bySlot_.find(slotOf(key.path, key.box));
  if (it == bySlot_.end() || it->second->key.modifiedMicros != key.modifiedMicros) return {};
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
  while (bytes_ > budget_ && !entries_.empty()) {
    const Entry& oldest = entries_.back();
    bytes_ -= oldest.bytes;
    bySlot_.erase(slotOf(oldest.key.path, oldest.key.box));
    entries_.pop_back();
  }
}

void DecodedImageCache::evictDecodedImages() {
  ++evictions_;
  bySlot_.clear();
  entries_.clear();
  bytes_ = 0;
}

void DecodedImageCache::request(Request request, Done done) {
  spawn(load(std::move(request), std::move(done)), "Decoding a picture failed");
}

Task<void> DecodedImageCache::load(Request request, Done done) {
  const LifeToken self = life_.token();
  // Counts this request until it ends, however it ends.
  struct Pending {
    DecodedImageCache* cache;
    LifeToken alive;
    ~Pending() {
      if (alive) --cache->pending_;
    }
  } pending{this, self};
  ++pending_;
  WorkerPool& pool = pool_ ? *pool_ : WorkerLanes::process().pool(Lane::cpu);
  const WorkerOptions options{.priority = request.priority, .stop = request.drop};
  const std::string path = request.path;
  const auto version = co_await onWorker(
      WorkerLanes::process().pool(Lane::io), [path] { return modifiedMicros(path); }, options);
  if (!self || request.drop.stop_requested() || !request.requester) co_return;
  if (!version) {
    done({});
    co_return;
  }
  DecodedImageKey key{request.path, *version, request.box};
  if (auto hit = find(key)) {
    done(hit);
    co_return;
  }
  const std::uint64_t evictions = evictions_;
  Surface surface = co_await onWorker(
      pool, [path, box = request.box] { return decodeImageSurface(path, box); }, options);
  if (!self) co_return;
  if (evictions == evictions_) insert(key, surface);
  if (request.drop.stop_requested() || !request.requester) co_return;
  done(surface);
}

}  // namespace lumarex::ui
