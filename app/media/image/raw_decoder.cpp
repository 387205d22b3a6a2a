/*
 * Turns camera RAW bytes into a picture through function pointers looked up in LibRaw at run time.
 * A decode opens the bytes, checks the size, tries the embedded preview and develops the sensor
 * data only when no preview could be converted. Both routes end in the same conversion, and a
 * session object closes the LibRaw instance on each way out. The free functions at the end share
 * one decoder, so the library is searched for once for all of them.
 */
#include "media/image/raw_decoder.hpp"

#include <libraw/libraw.h>

#include <vector>

#include "media/image/exif_block.hpp"

namespace lumarex {

const std::array<const char*, 10> kRawLibraryNames{
    "libraw_r.so.23", "libraw_r.so.22", "libraw_r.so.21", "libraw_r.so.20", "libraw_r.so",
    "libraw.so.23",   "libraw.so.22",   "libraw.so.21",   "libraw.so.20",   "libraw.so",
};

// Our own types from LibRaw's header: the header is used, the library is not
// linked.
struct RawDecoder::Library {
  decltype(&libraw_init) init = nullptr;
  decltype(&libraw_open_buffer) openBuffer = nullptr;
  decltype(&libraw_unpack_thumb) unpackThumb = nullptr;
  decltype(&libraw_unpack) unpack = nullptr;
  decltype(&libraw_dcraw_process) process = nullptr;
  decltype(&libraw_dcraw_make_mem_thumb) makeMemThumb = nullptr;
  decltype(&libraw_dcraw_make_mem_image) makeMemImage = nullptr;
  decltype(&libraw_dcraw_clear_mem) clearMem = nullptr;
  decltype(&libraw_close) close = nullptr;
  // Only when the library's version is the header's may its records be read
  // field by field (their layout changes between versions).
  bool recordsMatchHeader = false;
  // These two may stay null: resolve() succeeds without them, so test both before a call.
  decltype(&libraw_get_raw_width) rawWidth = nullptr;
  decltype(&libraw_get_raw_height) rawHeight = nullptr;

  bool resolve(void* library) {
    init = nativeSymbol<decltype(init)>(library, "libraw_init");
    openBuffer = nativeSymbol<decltype(openBuffer)>(library, "libraw_open_buffer");
    unpackThumb = nativeSymbol<decltype(unpackThumb)>(library, "libraw_unpack_thumb");
    unpack = nativeSymbol<decltype(unpack)>(library, "libraw_unpack");
    process = nativeSymbol<decltype(process)>(library, "libraw_dcraw_process");
    makeMemThumb = nativeSymbol<decltype(makeMemThumb)>(library, "libraw_dcraw_make_mem_thumb");
    makeMemImage = nativeSymbol<decltype(makeMemImage)>(library, "libraw_dcraw_make_mem_image");
    clearMem = nativeSymbol<decltype(clearMem)>(library, "libraw_dcraw_clear_mem");
    close = nativeSymbol<decltype(close)>(library, "libraw_close");
    // One missing function rejects this name, and NativeLibraryOnce goes on to the next; decode()
    // can therefore call these nine without null checks.
    if (!(init && openBuffer && unpackThumb && unpack && process && makeMemThumb && makeMemImage && clearMem && close))
      return false;
    // The shift drops the patch number, so 0.21.1 and 0.21.3 count as the same layout while 0.20
    // and 0.21 do not. Without the version function the flag stays false and the records are left
    // unread.
    if (auto version = nativeSymbol<decltype(&libraw_versionNumber)>(library, "libraw_versionNumber"))
      recordsMatchHeader = (version() >> 8) == (LIBRAW_VERSION >> 8);
    rawWidth = nativeSymbol<decltype(rawWidth)>(library, "libraw_get_raw_width");
    rawHeight = nativeSymbol<decltype(rawHeight)>(library, "libraw_get_raw_height");
    return true;
  }
};

namespace {

// LibRaw's flip codes to EXIF orientation tag values.
int orientationForFlip(int flip) {
  // The two numberings agree on 3 and 6; only 5 changes, to 8. Anything else, 0 included, counts
  // as upright.
  switch (flip) {
    case 3:
      return 3;
    case 5:
      return 8;
    case 6:
      return 6;
    default:
      return 1;
  }
}

// The orientation of IFD0 of a TIFF-based RAW (DNG, NEF, CR2, ARW, …).
std::optional<int> rawIfd0Orientation(std::string_view bytes) {
  if (auto block = parseExifBlock(bytes)) return block->orientation();
  return std::nullopt;
}

// Closes the LibRaw instance on each return from decode(). It holds the library by reference,
// which works because the decoder keeps it for its whole life.
struct RawSession {
  const RawDecoder::Library& raw;
  libraw_data_t* data;
  ~RawSession() { raw.close(data); }
};

// Takes ownership of the record: it is freed on every path, so a caller must not clear it again.
std::optional<DecodedImage> convert(const RawDecoder::Library& raw, libraw_processed_image_t* processed) {
  std::unique_ptr<libraw_processed_image_t, decltype(raw.clearMem)> owned(processed, raw.clearMem);
  if (processed->data_size == 0) return std::nullopt;
  if (processed->type == LIBRAW_IMAGE_JPEG) {
    const std::string jpeg(reinterpret_cast<const char*>(processed->data), processed->data_size);
    // The JPEG has been copied out, so LibRaw's record can go before decoding needs memory of its
    // own.
    owned.reset();
    return decodeWithCodec(jpeg).image;
  }
  if (processed->type == LIBRAW_IMAGE_BITMAP && processed->bits == 8 && processed->colors == 3) {
    // Counted in 64 bits and compared with what was delivered, so no row is read past the end:
    // 6000x4000 needs 72,000,000 bytes.
    const std::uint64_t need = std::uint64_t{processed->width} * processed->height * 3;
    if (processed->width == 0 || processed->height == 0 || need > processed->data_size) return std::nullopt;
    try {
      return DecodedImage{
          rasterFromMemory(processed->data, processed->width, processed->height, 3, std::size_t{processed->width} * 3),
          std::nullopt};
    } catch (const vips::VError&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

RawDecoder::RawDecoder(OpenNativeLibrary open)
    : library_(std::make_unique<NativeLibraryOnce<Library>>(open, kRawLibraryNames)) {}

RawDecoder::~RawDecoder() = default;

bool RawDecoder::available() const {
  return library_->get() != nullptr;
}

DecodeResult RawDecoder::decode(std::string_view bytes) const {
  const Library* raw = library_->get();
  if (raw == nullptr || bytes.size() < 32) return DecodeResult::none();
  libraw_data_t* data = raw->init(0);
  if (data == nullptr) return DecodeResult::none();
  // Declared first so it is freed after the instance is closed.
  std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
  RawSession session{*raw, data};
  if (raw->openBuffer(data, buffer.data(), buffer.size()) != 0) return DecodeResult::none();

  // Refused before anything is unpacked: the sensor size bounds the work.
  std::int64_t width = 0;
  std::int64_t height = 0;
  int flip = 0;
  // Matching layouts give size and flip straight from the record. Otherwise the accessor functions
  // give the size alone and flip stays 0, which sends the search for an orientation to IFD0
  // further down.
  if (raw->recordsMatchHeader) {
    width = data->sizes.width;
    height = data->sizes.height;
    flip = data->sizes.flip;
  } else if (raw->rawWidth && raw->rawHeight) {
    width = raw->rawWidth(data);
    height = raw->rawHeight(data);
  }
  if (exceedsPixelLimit(width, height)) return DecodeResult::refused();

  // A missing, damaged or unconvertible preview is no failure: control falls through to developing
  // the sensor data.
  if (raw->unpackThumb(data) == 0) {
    int error = 0;
    if (libraw_processed_image_t* thumb = raw->makeMemThumb(data, &error)) {
      // Exactly one side frees the thumbnail: convert() when there was no error, the line below
      // when there was.
      std::optional<DecodedImage> preview = error == 0 ? convert(*raw, thumb) : std::nullopt;
      if (error != 0) raw->clearMem(thumb);
      // An oversized preview ends the decode here; the sensor data is not tried in its place.
      if (preview && exceedsPixelLimit(preview->width(), preview->height())) return DecodeResult::refused();
      if (preview) {
        // A preview without its own orientation is stored as the sensor is;
        // the camera's orientation makes it upright.
        if (!preview->exif || !preview->exif->orientation()) {
          int tag = orientationForFlip(flip);
          // Flip 0 can mean upright or simply not known, so the file's own tag decides: 6 in IFD0
          // gives 6, no tag gives 1.
          if (flip == 0) tag = rawIfd0Orientation(bytes).value_or(1);
          // A bitmap preview, or a JPEG without EXIF, has no block yet to hold the tag.
          if (!preview->exif) preview->exif = ExifBlock{};
          preview->exif->setOrientation(tag);
        }
        return DecodeResult{std::move(preview), false};
      }
    }
  }

  // The order matters: unpack() loads the sensor data that process() develops, and makeMemImage()
  // copies out the result.
  if (raw->unpack(data) != 0 || raw->process(data) != 0) return DecodeResult::none();
  int error = 0;
  libraw_processed_image_t* developed = raw->makeMemImage(data, &error);
  if (developed == nullptr) return DecodeResult::none();
  if (error != 0) {
    raw->clearMem(developed);
    return DecodeResult::none();
  }
  // LibRaw turns the developed picture by the camera's flip itself, so unlike the preview it gets
  // no orientation tag; adding one would turn it twice.
  auto image = convert(*raw, developed);
  if (image && exceedsPixelLimit(image->width(), image->height())) return DecodeResult::refused();
  return DecodeResult{std::move(image), false};
}

const RawDecoder& platformRawDecoder() {
  // Built on the first call, which C++ makes safe between threads.
  static const RawDecoder decoder;
  return decoder;
}

bool platformRawDecoderAvailable() {
  return platformRawDecoder().available();
}

std::optional<DecodedImage> decodePlatformRawSync(std::string_view bytes) {
  return platformRawDecoder().decode(bytes).image;
}

Task<std::optional<DecodedImage>> decodePlatformRaw(std::string bytes) {
  // The task owns its bytes, so the view passed on stays valid however late the task is awaited.
  co_return decodePlatformRawSync(bytes);
}

}  // namespace lumarex
