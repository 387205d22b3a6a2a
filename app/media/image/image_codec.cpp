#include "media/image/image_codec.hpp"

#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/glib_handles.hpp"
#include "media/image/engine_image_codec.hpp"
#include "media/image/jpeg_exif_segment.hpp"
#include "media/image/media_too_large_exception.hpp"

namespace lumarex {
namespace {

using vips::VImage;

// libvips parallelises each pipeline; several jobs run at once on the
// worker pool already, so a few threads per pipeline are enough.
constexpr unsigned kMaxVipsThreads = 4;

// Pixel buffers of a megabyte and more get pages of their own, returned to
// the system when freed. Left to glibc, the threshold climbs after the first
// large free, and every worker thread's heap then keeps the decodes it has
// freed: two HEIC proxies at a time grew the process past a gigabyte.
constexpr int kOwnPagesFromBytes = 1 << 20;

std::string saveToBuffer(const VImage& image, const char* suffix, vips::VOption* options) {
  glib::Owned<void, g_free> out;
  std::size_t size = 0;
  image.write_to_buffer(suffix, out.out(), &size, options);
  return std::string(static_cast<const char*>(out.get()), size);
}

std::optional<ExifBlock> exifOf(const VImage& image) {
  if (image.get_typeof(VIPS_META_EXIF_NAME) == 0) return std::nullopt;
  std::size_t size = 0;
  const void* data = image.get_blob(VIPS_META_EXIF_NAME, &size);
  if (data == nullptr || size == 0) return std::nullopt;
  return parseExifPayload(std::string_view(static_cast<const char*>(data), size));
}

// A camera RAW in a TIFF structure (DNG, NEF, CR2, …): libvips would read
// its first directory, a small preview or the undeveloped sensor mosaic, so
// such files are left to LibRaw.
bool isTiffCameraRaw(std::string_view bytes) {
  if (bytes.size() < 16 || (bytes.substr(0, 4) != std::string_view("II*\0", 4) && bytes.substr(0, 4) != "MM\0*"))
    return false;
  if (bytes.substr(8, 2) == "CR") return true;
  const auto ifd0 = parseExifBlock(bytes);
  if (!ifd0) return false;
  for (const auto& entry : ifd0->ifd0) {
    if (entry.tag == 0xC612) return true;  // DNGVersion
    if (entry.tag == 0x00FE && !entry.value.empty() && entry.value != std::string(entry.value.size(), '\0'))
      return true;  // IFD0 is a reduced-size preview: the image is elsewhere
    if (entry.tag == 0x0106 && entry.value.size() == 2) {
      const bool little = ifd0->littleEndian;
      const auto hi = static_cast<std::uint8_t>(entry.value[little ? 1 : 0]);
      const auto lo = static_cast<std::uint8_t>(entry.value[little ? 0 : 1]);
      const unsigned photometric = (hi << 8) | lo;
      if (photometric == 32803 || photometric == 34892) return true;  // CFA, LinearRaw
    }
  }
  return false;
}

// The orientation the header states: the EXIF block's, else the one libvips
// read from the format's own field (TIFF).
std::optional<ExifBlock> exifWithOrientation(const VImage& image) {
  auto exif = exifOf(image);
  if (exif && exif->orientation()) return exif;
  if (image.get_typeof(VIPS_META_ORIENTATION) != 0) {
    const int orientation = image.get_int(VIPS_META_ORIENTATION);
    if (orientation > 1 && orientation <= 8) {
      if (!exif) exif = ExifBlock{};
      exif->setOrientation(orientation);
    }
  }
  return exif;
}

VImage headerOf(std::string_view bytes) {
  if (isTiffCameraRaw(bytes)) throw vips::VError("camera RAW");
  return VImage::new_from_buffer(
      bytes.data(), bytes.size(), "",
      VImage::option()->set("access", VIPS_ACCESS_RANDOM)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
}

VImage exactSize(VImage image, int width, int height) {
  if (image.width() > width || image.height() > height)
    image = image.extract_area(0, 0, std::min(width, image.width()), std::min(height, image.height()));
  if (image.width() < width || image.height() < height)
    image = image.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return image;
}

VImage resized(const VImage& image, int width, int height, VipsKernel kernel) {
  const double h = static_cast<double>(width) / image.width();
  const double v = static_cast<double>(height) / image.height();
  return exactSize(image.resize(h, VImage::option()->set("vscale", v)->set("kernel", kernel)), width, height);
}

// Blocking a loader only stops it loading: libvips still asks each one in
// turn whether it claims a file nobody else did, and ImageMagick's sniffers
// then run on our workers (loading its coder modules, some of which share
// libheif with our own decoder) for every junk or cut-short file. A blocked
// loader can never load what it claims, so it is not asked at all.
// (A sniffer that says no rather than none: without one libvips falls back
// to the name's suffix and warns on every probe.)
void* stopClaimingWhenBlocked(void* loadClass, void*, void*) {
  auto* load = static_cast<VipsForeignLoadClass*>(loadClass);
  if ((VIPS_OPERATION_CLASS(load)->flags & VIPS_OPERATION_BLOCKED) == 0) return nullptr;
  if (load->is_a) load->is_a = [](const char*) -> gboolean { return FALSE; };
  if (load->is_a_buffer) load->is_a_buffer = [](const void*, std::size_t) -> gboolean { return FALSE; };
  if (load->is_a_source) load->is_a_source = [](VipsSource*) -> gboolean { return FALSE; };
  return nullptr;
}

}  // namespace

void ensureImageCodec() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::mallopt(M_MMAP_THRESHOLD, kOwnPagesFromBytes);
    VIPS_INIT("lumarex");
    vips_block_untrusted_set(TRUE);
    vips_foreign_map("VipsForeignLoad", stopClaimingWhenBlocked, nullptr, nullptr);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    vips_concurrency_set(static_cast<int>(std::min(kMaxVipsThreads, cores)));
    vips_cache_set_max(0);
  });
}

bool exceedsPixelLimit(std::int64_t width, std::int64_t height) {
  return width * height > kMaxMediaPixels;
}

void refuseOversizedByHeader(std::string_view bytes) {
  if (const auto header = readImageHeaderInfo(bytes); header && exceedsPixelLimit(header->width, header->height))
    throw MediaTooLargeException();
}

std::optional<ImageHeaderInfo> readImageHeaderInfo(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  ensureImageCodec();
  try {
    const VImage image = headerOf(bytes);
    if (image.width() <= 0 || image.height() <= 0) return std::nullopt;
    int frames = 1;
    if (image.get_typeof(VIPS_META_N_PAGES) != 0) frames = std::max(1, image.get_int(VIPS_META_N_PAGES));
    return ImageHeaderInfo{image.width(), image.height(), frames};
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

std::optional<ExifOrientation> readHeaderOrientation(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  ensureImageCodec();
  try {
    const auto exif = exifWithOrientation(headerOf(bytes));
    return ExifOrientation::fromTagValue(exif ? exif->orientation().value_or(1) : 1);
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

DecodeResult decodeWithCodec(std::string_view bytes) {
  if (bytes.empty()) return DecodeResult::none();
  ensureImageCodec();
  try {
    VImage image = headerOf(bytes);
    if (image.width() <= 0 || image.height() <= 0) return DecodeResult::none();
    if (exceedsPixelLimit(image.width(), image.height())) return DecodeResult::refused();
    auto exif = exifWithOrientation(image);
    if (image.format() != VIPS_FORMAT_UCHAR) {
      image = image.colourspace(image.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W);
      if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    }
    // Decoding happens here, once; later steps are lazy views of this raster.
    image = image.copy_memory();
    if (exceedsPixelLimit(image.width(), image.height())) return DecodeResult::refused();
    return DecodeResult{DecodedImage{image, std::move(exif)}, false};
  } catch (const vips::VError&) {
    return DecodeResult::none();
  }
}

VImage rasterFromMemory(const unsigned char* data, int width, int height, int bands, std::size_t stride) {
  ensureImageCodec();
  const auto row = static_cast<std::size_t>(width) * static_cast<std::size_t>(bands);
  const auto size = row * static_cast<std::size_t>(height);
  // A raster of our own that libvips frees with the image.
  auto* pixels = static_cast<unsigned char*>(g_malloc(size));
  for (int y = 0; y < height; ++y)
    std::copy_n(data + static_cast<std::size_t>(y) * stride, row, pixels + static_cast<std::size_t>(y) * row);
  VipsImage* image = vips_image_new_from_memory(pixels, size, width, height, bands, VIPS_FORMAT_UCHAR);
  if (image == nullptr) {
    g_free(pixels);
    throw vips::VError();
  }
  g_signal_connect(image, "postclose", G_CALLBACK(+[](VipsImage*, gpointer memory) { g_free(memory); }), pixels);
  image->Type = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
  return VImage(image);
}

VImage orientedPixels(const VImage& stored, ExifOrientation orientation) {
  VImage pixels = stored;
  if (orientation.mirrored) pixels = pixels.flip(VIPS_DIRECTION_HORIZONTAL);
  switch (orientation.turns) {
    case 1:
      pixels = pixels.rot(VIPS_ANGLE_D90);
      break;
    case 2:
      pixels = pixels.rot(VIPS_ANGLE_D180);
      break;
    case 3:
      pixels = pixels.rot(VIPS_ANGLE_D270);
      break;
    default:
      break;
  }
  return pixels;
}

void bakeOrientation(DecodedImage& image) {
  const int tag = image.exif ? image.exif->orientation().value_or(1) : 1;
  image.pixels = orientedPixels(image.pixels, ExifOrientation::fromTagValue(tag));
  if (image.exif) image.exif->setOrientation(1);
}

VImage applyTransform(const VImage& image, MediaTransform transform) {
  switch (transform) {
    case MediaTransform::rotateLeft:
      return image.rot(VIPS_ANGLE_D270);
    case MediaTransform::rotateRight:
      return image.rot(VIPS_ANGLE_D90);
    case MediaTransform::rotate180:
      return image.rot(VIPS_ANGLE_D180);
    case MediaTransform::flipHorizontal:
      return image.flip(VIPS_DIRECTION_HORIZONTAL);
    case MediaTransform::flipVertical:
      return image.flip(VIPS_DIRECTION_VERTICAL);
  }
  return image;
}

VImage resizeAveraging(const VImage& image, int width, int height) {
  return resized(image, width, height, VIPS_KERNEL_LINEAR);
}

VImage resizeBicubic(const VImage& image, int width, int height) {
  return resized(image, width, height, VIPS_KERNEL_CUBIC);
}

VImage forEncoding(const VImage& image, bool opaque) {
  VImage out = image;
  if (out.format() != VIPS_FORMAT_UCHAR) out = out.cast(VIPS_FORMAT_UCHAR);
  if (opaque && out.has_alpha()) out = out.flatten(VImage::option()->set("background", std::vector<double>{255.0}));
  return out;
}

std::string encodeJpeg(const VImage& image, int quality, const std::optional<ExifBlock>& exif) {
  ensureImageCodec();
  try {
    std::string jpeg =
        saveToBuffer(forEncoding(image, true), ".jpg", VImage::option()->set("Q", quality)->set("strip", true));
    if (!jpeg.empty() && exif && !exif->empty()) {
      if (auto withExif = withExifSegment(jpeg, writeExifBlock(*exif))) jpeg = std::move(*withExif);
    }
    return jpeg;
  } catch (const vips::VError&) {
    return {};
  }
}

std::string lowerExtension(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string out(fileName.substr(dot));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return out;
}

bool canWriteInPlace(std::string_view fileName) {
  const std::string ext = lowerExtension(fileName);
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif" || ext == ".tif" || ext == ".tiff" ||
         ext == ".webp" || ext == ".bmp";
}

std::optional<std::string> encodeForFileName(const VImage& image, std::string_view fileName,
                                             const std::optional<ExifBlock>& exif) {
  ensureImageCodec();
  const std::string ext = lowerExtension(fileName);
  try {
    if (ext == ".jpg" || ext == ".jpeg") return encodeJpeg(image, 100, exif);
    if (ext == ".png") return saveToBuffer(forEncoding(image, false), ".png", VImage::option()->set("strip", true));
    if (ext == ".gif") return saveToBuffer(forEncoding(image, false), ".gif", VImage::option()->set("strip", true));
    if (ext == ".tif" || ext == ".tiff")
      return saveToBuffer(forEncoding(image, false), ".tif", VImage::option()->set("strip", true));
    if (ext == ".bmp") return encodeBmpWithEngine(forEncoding(image, false));
    if (ext == ".webp") {
      VImage out = forEncoding(image, false).copy();
      for (const char* name : {VIPS_META_EXIF_NAME, VIPS_META_XMP_NAME, VIPS_META_ICC_NAME, VIPS_META_IPTC_NAME})
        out.remove(name);
      if (exif && !exif->empty()) {
        const std::string payload = std::string("Exif\0\0", 6) + writeExifBlock(*exif);
        void* copy = g_memdup2(payload.data(), payload.size());
        out.set(
            VIPS_META_EXIF_NAME,
            +[](void* data, void*) -> int {
              g_free(data);
              return 0;
            },
            copy, payload.size());
        out.set(VIPS_META_ORIENTATION, 1);
      }
      return saveToBuffer(out, ".webp", nullptr);
    }
  } catch (const vips::VError&) {
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace lumarex
