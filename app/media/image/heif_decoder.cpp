/*
 * Decodes HEIF pictures to 8-bit RGB or RGBA through a libheif that is looked up at run time, and
 * can give an embedded thumbnail instead when one is large enough. Library holds the resolved
 * functions, and without it every decode answers none. Full and thumbnail decodes both run inside
 * withPrimaryHandle, which keeps the bytes, the context and the primary handle alive around a
 * callback, and both get their pixels from decodePixels. Only a full decode carries EXIF along,
 * with its orientation reset because libheif has already turned the pixels.
 */
#include "media/image/heif_decoder.hpp"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/metadata/heif_item_properties.hpp"

namespace lumarex {

// Our own types from libheif's header: the header is used, the library is not
// linked.
struct HeifDecoder::Library {
  void* handle = nullptr;
  // From here to `metadata` the functions are required: resolve fails when one is missing, so the
  // code below calls them without a test.
  decltype(&heif_check_filetype) checkFiletype = nullptr;
  decltype(&heif_context_alloc) contextAlloc = nullptr;
  decltype(&heif_context_free) contextFree = nullptr;
  decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
  decltype(&heif_context_get_primary_image_handle) primaryHandle = nullptr;
  decltype(&heif_image_handle_release) handleRelease = nullptr;
  decltype(&heif_decode_image) decodeImage = nullptr;
  decltype(&heif_image_handle_get_width) handleWidth = nullptr;
  decltype(&heif_image_handle_get_height) handleHeight = nullptr;
  decltype(&heif_image_release) imageRelease = nullptr;
  decltype(&heif_image_get_width) imageWidth = nullptr;
  decltype(&heif_image_get_height) imageHeight = nullptr;
  decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;
  decltype(&heif_image_handle_get_list_of_metadata_block_IDs) metadataIds = nullptr;
  decltype(&heif_image_handle_get_metadata_size) metadataSize = nullptr;
  decltype(&heif_image_handle_get_metadata) metadata = nullptr;
  // Optional: without them the primary decodes as RGBA at the library's
  // defaults and no thumbnail is offered.
  decltype(&heif_decoding_options_alloc) optionsAlloc = nullptr;
  decltype(&heif_decoding_options_free) optionsFree = nullptr;
  decltype(&heif_image_handle_has_alpha_channel) hasAlpha = nullptr;
  decltype(&heif_context_get_primary_image_ID) primaryId = nullptr;
  decltype(&heif_image_handle_get_list_of_thumbnail_IDs) thumbnailIds = nullptr;
  decltype(&heif_image_handle_get_thumbnail) thumbnail = nullptr;

  // Looks up every function by name and returns whether the required ones were all found. The
  // optional ones may stay null, and their callers have to test them.
  bool resolve(void* library) {
    handle = library;
    // Runs before any other libheif call. A library without heif_init is accepted, and the result
    // of the call does not decide anything.
    if (auto init = nativeSymbol<decltype(&heif_init)>(library, "heif_init")) (void)init(nullptr);
    checkFiletype = nativeSymbol<decltype(checkFiletype)>(library, "heif_check_filetype");
    contextAlloc = nativeSymbol<decltype(contextAlloc)>(library, "heif_context_alloc");
    contextFree = nativeSymbol<decltype(contextFree)>(library, "heif_context_free");
    readFromMemory = nativeSymbol<decltype(readFromMemory)>(library, "heif_context_read_from_memory_without_copy");
    primaryHandle = nativeSymbol<decltype(primaryHandle)>(library, "heif_context_get_primary_image_handle");
    handleRelease = nativeSymbol<decltype(handleRelease)>(library, "heif_image_handle_release");
    decodeImage = nativeSymbol<decltype(decodeImage)>(library, "heif_decode_image");
    handleWidth = nativeSymbol<decltype(handleWidth)>(library, "heif_image_handle_get_width");
    handleHeight = nativeSymbol<decltype(handleHeight)>(library, "heif_image_handle_get_height");
    imageRelease = nativeSymbol<decltype(imageRelease)>(library, "heif_image_release");
    imageWidth = nativeSymbol<decltype(imageWidth)>(library, "heif_image_get_width");
    imageHeight = nativeSymbol<decltype(imageHeight)>(library, "heif_image_get_height");
    planeReadonly = nativeSymbol<decltype(planeReadonly)>(library, "heif_image_get_plane_readonly");
    metadataIds = nativeSymbol<decltype(metadataIds)>(library, "heif_image_handle_get_list_of_metadata_block_IDs");
    metadataSize = nativeSymbol<decltype(metadataSize)>(library, "heif_image_handle_get_metadata_size");
    metadata = nativeSymbol<decltype(metadata)>(library, "heif_image_handle_get_metadata");
    // The lookups from here on are left out of the returned condition.
    optionsAlloc = nativeSymbol<decltype(optionsAlloc)>(library, "heif_decoding_options_alloc");
    optionsFree = nativeSymbol<decltype(optionsFree)>(library, "heif_decoding_options_free");
    hasAlpha = nativeSymbol<decltype(hasAlpha)>(library, "heif_image_handle_has_alpha_channel");
    primaryId = nativeSymbol<decltype(primaryId)>(library, "heif_context_get_primary_image_ID");
    thumbnailIds = nativeSymbol<decltype(thumbnailIds)>(library, "heif_image_handle_get_list_of_thumbnail_IDs");
    thumbnail = nativeSymbol<decltype(thumbnail)>(library, "heif_image_handle_get_thumbnail");
    return checkFiletype && contextAlloc && contextFree && readFromMemory && primaryHandle && handleRelease &&
           decodeImage && handleWidth && handleHeight && imageRelease && imageWidth && imageHeight && planeReadonly &&
           metadataIds && metadataSize && metadata;
  }
};

namespace {

constexpr std::array<const char*, 2> kLibraryNames{"libheif.so.1", "libheif.so"};
constexpr int kFiletypeNo = 0;
// These two answers end the attempt early. Any other, including libheif's "maybe", goes on to a
// real read, which then decides.
constexpr int kFiletypeUnsupported = 2;

// Asks for one Exif item only, so further ones are ignored. None when there is no such item,
// libheif fails or the content does not parse.
std::optional<ExifBlock> readExif(const HeifDecoder::Library& heif, const heif_image_handle* handle) {
  heif_item_id id = 0;
  if (heif.metadataIds(handle, "Exif", &id, 1) < 1) return std::nullopt;
  const std::size_t size = heif.metadataSize(handle, id);
  // The item begins with a 4-byte offset, so this size leaves no room for any EXIF data.
  if (size <= 4) return std::nullopt;
  std::string block(size, '\0');
  if (heif.metadata(handle, id, block.data()).code != heif_error_Ok) return std::nullopt;
  return parseHeifExifBlock(block);
}

using HandlePtr = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;

// When the library cannot tell, alpha is assumed: a needless fourth band costs memory, while a
// missing one would lose transparency.
bool hasAlpha(const HeifDecoder::Library& heif, const heif_image_handle* handle) {
  return heif.hasAlpha == nullptr || heif.hasAlpha(handle) != 0;
}

// The pixels of `handle` as 8-bit interleaved RGB(A), transforms applied:
// more bits per sample are brought down to 8 inside libheif, so no 16-bit
// picture is ever made. None when libheif fails or the plane is odd.
std::optional<vips::VImage> decodePixels(const HeifDecoder::Library& heif, const heif_image_handle* handle, bool alpha,
                                         bool& tooLarge) {
  // Allocated only when it can also be freed. A null pointer is passed on to libheif as "use the
  // defaults", and unique_ptr does not call its deleter for null.
  std::unique_ptr<heif_decoding_options, decltype(heif.optionsFree)> options(
      heif.optionsAlloc && heif.optionsFree ? heif.optionsAlloc() : nullptr, heif.optionsFree);
  // The field came with version 2 of the options.
  if (options && options->version >= 2) options->convert_hdr_to_8bit = 1;
  const heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  // Has to match the chroma above, as the stride check and the raster both rely on it.
  const int bands = alpha ? 4 : 3;
  heif_image* decoded = nullptr;
  if (heif.decodeImage(handle, &decoded, heif_colorspace_RGB, chroma, options.get()).code != heif_error_Ok ||
      decoded == nullptr)
    return std::nullopt;
  // Takes ownership at once, so each return below releases the image.
  std::unique_ptr<heif_image, decltype(heif.imageRelease)> image(decoded, heif.imageRelease);
  const int planeWidth = heif.imageWidth(decoded, heif_channel_interleaved);
  const int planeHeight = heif.imageHeight(decoded, heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane = heif.planeReadonly(decoded, heif_channel_interleaved, &stride);
  // Rows may be padded, so a stride above the row's bytes is fine, while a smaller one would make
  // rows overlap: 100 RGB pixels need at least 300.
  if (planeWidth <= 0 || planeHeight <= 0 || plane == nullptr || stride < bands * planeWidth) return std::nullopt;
  // The decoded size is checked again: a header can promise less than it holds.
  if (exceedsPixelLimit(planeWidth, planeHeight)) {
    tooLarge = true;
    return std::nullopt;
  }
  // The plane is libheif's memory and ends with `image` when this function returns.
  return rasterFromMemory(plane, planeWidth, planeHeight, bands, static_cast<std::size_t>(stride));
}

// Tells a picture over the pixel limit (refused) from one that cannot be decoded (none). The
// handle's size is checked first, so an oversized picture is turned away before libheif spends
// memory on it.
DecodeResult decodeHandle(const HeifDecoder::Library& heif, const heif_image_handle* handle, HeifBands bands) {
  const std::int64_t width = heif.handleWidth(handle);
  const std::int64_t height = heif.handleHeight(handle);
  if (width <= 0 || height <= 0) return DecodeResult::none();
  if (exceedsPixelLimit(width, height)) return DecodeResult::refused();
  try {
    bool tooLarge = false;
    // A request for RGBA always gets four bands; otherwise the picture's own alpha decides between
    // three and four.
    auto pixels = decodePixels(heif, handle, bands == HeifBands::rgba || hasAlpha(heif, handle), tooLarge);
    // Has to come before the test for missing pixels, because decodePixels returns none in both
    // cases and only this flag tells them apart.
    if (tooLarge) return DecodeResult::refused();
    if (!pixels) return DecodeResult::none();
    DecodedImage out{std::move(*pixels), std::nullopt};
    if (auto exif = readExif(heif, handle)) {
      // The pixels are already upright; the old value would make a viewer turn them a second time.
      exif->setOrientation(1);
      out.exif = std::move(exif);
    }
    return DecodeResult{std::move(out), false};
  } catch (const vips::VError&) {
    return DecodeResult::none();
  }
}

// Whether a w x h thumbnail has the shape of a pw x ph primary: its shorter
// side within a pixel (and a hundredth) of the primary's proportion.
bool sameShape(std::int64_t width, std::int64_t height, std::int64_t primaryWidth, std::int64_t primaryHeight) {
  // A landscape thumbnail cannot stand for a portrait primary. Squares have no direction, so they
  // skip this test and are judged by the proportion alone.
  if ((width >= height) != (primaryWidth >= primaryHeight) && width != height && primaryWidth != primaryHeight)
    return false;
  const std::int64_t longSide = std::max(width, height);
  const std::int64_t shortSide = std::min(width, height);
  // For a 4000 x 3000 primary and a long side of 320, 240 is expected with 3.4 pixels of
  // tolerance, so 320 x 240 passes and 320 x 214 does not.
  const double expected =
      double(longSide) * double(std::min(primaryWidth, primaryHeight)) / double(std::max(primaryWidth, primaryHeight));
  return std::abs(double(shortSide) - expected) <= 1.0 + expected / 100;
}

// The thumbnail of `primary` to use for `longestSide`: the smallest that is
// large enough, or none.
std::optional<heif_item_id> chooseThumbnail(const HeifDecoder::Library& heif, const heif_image_handle* primary,
                                            int longestSide) {
  // Only the first eight thumbnails are considered.
  std::array<heif_item_id, 8> ids{};
  // Capped once more so that the loop cannot run past the array, whatever count comes back.
  const int count = std::min<int>(heif.thumbnailIds(primary, ids.data(), int(ids.size())), int(ids.size()));
  // Never more than the primary's own long side: for a 500 pixel primary a request for 1000 needs
  // just 500.
  const std::int64_t needed =
      std::min<std::int64_t>(longestSide, std::max(heif.handleWidth(primary), heif.handleHeight(primary)));
  std::optional<heif_item_id> chosen;
  std::int64_t chosenSide = 0;
  for (int i = 0; i < count; ++i) {
    heif_image_handle* found = nullptr;
    if (heif.thumbnail(primary, ids[std::size_t(i)], &found).code != heif_error_Ok || found == nullptr) continue;
    const std::int64_t side = std::max(heif.handleWidth(found), heif.handleHeight(found));
    // Opened only to be measured. The caller opens the chosen one again by its ID.
    heif.handleRelease(found);
    // With 300 needed and sides of 640, 160 and 320, 640 is taken first, 160 is too small and 320
    // replaces 640. On equal sides the earlier one stays.
    if (side < needed || (chosen && side >= chosenSide)) continue;
    chosen = ids[std::size_t(i)];
    chosenSide = side;
  }
  return chosen;
}

// Runs `use` on the primary image handle of `bytes`; none when the bytes
// are no HEIF libheif reads.
template <typename Use>
auto withPrimaryHandle(const HeifDecoder::Library& heif, std::string_view bytes, Use use)
    -> std::optional<decltype(use(std::declval<heif_context*>(), std::declval<const heif_image_handle*>()))> {
  // The file type check below is given 12 bytes, so shorter input must not reach it.
  if (bytes.size() < 12) return std::nullopt;
  // libheif reads the bytes in place for as long as the context lives.
  std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
  const int filetype = heif.checkFiletype(buffer.data(), 12);
  if (filetype == kFiletypeNo || filetype == kFiletypeUnsupported) return std::nullopt;
  // Declared after `buffer` and before `primary`, so destruction runs handle, context, bytes.
  // Another order would leave the context reading freed memory.
  std::unique_ptr<heif_context, decltype(heif.contextFree)> context(heif.contextAlloc(), heif.contextFree);
  if (!context) return std::nullopt;
  if (heif.readFromMemory(context.get(), buffer.data(), buffer.size(), nullptr).code != heif_error_Ok)
    return std::nullopt;
  heif_image_handle* handle = nullptr;
  if (heif.primaryHandle(context.get(), &handle).code != heif_error_Ok || handle == nullptr) return std::nullopt;
  const HandlePtr primary(handle, heif.handleRelease);
  // The context and the handle are valid only during this call, so what `use` returns must not
  // refer to them.
  return use(context.get(), primary.get());
}

}  // namespace

HeifDecoder::HeifDecoder(OpenNativeLibrary open)
    : library_(std::make_unique<NativeLibraryOnce<Library>>(open, kLibraryNames)) {}

// Defined here because Library is a complete type only in this file.
HeifDecoder::~HeifDecoder() = default;

bool HeifDecoder::available() const {
  return library_->get() != nullptr;
}

// A missing library and unreadable bytes both give none; a refusal for size comes through from
// decodeHandle unchanged.
DecodeResult HeifDecoder::decode(std::string_view bytes, HeifBands bands) const {
  const Library* heif = library_->get();
  if (heif == nullptr) return DecodeResult::none();
  auto result = withPrimaryHandle(*heif, bytes, [&](heif_context*, const heif_image_handle* primary) {
    return decodeHandle(*heif, primary, bands);
  });
  return result ? std::move(*result) : DecodeResult::none();
}

std::optional<DecodedImage> HeifDecoder::decodeThumbnail(std::string_view bytes, int longestSide) const {
  const Library* heif = library_->get();
  // chooseThumbnail and the callback call these three optional functions untested, so they are
  // checked here.
  if (heif == nullptr || longestSide <= 0 || !heif->primaryId || !heif->thumbnailIds || !heif->thumbnail)
    return std::nullopt;
  auto result = withPrimaryHandle(
      *heif, bytes, [&](heif_context* context, const heif_image_handle* primary) -> std::optional<DecodedImage> {
        const auto id = chooseThumbnail(*heif, primary, longestSide);
        heif_item_id primaryId = 0;
        // The primary's ID is needed further down to look up its orientation in the file.
        if (!id || heif->primaryId(context, &primaryId).code != heif_error_Ok) return std::nullopt;
        heif_image_handle* found = nullptr;
        if (heif->thumbnail(primary, *id, &found).code != heif_error_Ok || found == nullptr) return std::nullopt;
        // Owns the handle from here on, so the early returns below release it.
        const HandlePtr thumbnail(found, heif->handleRelease);
        const std::int64_t width = heif->handleWidth(found);
        const std::int64_t height = heif->handleHeight(found);
        if (width <= 0 || height <= 0 || exceedsPixelLimit(width, height)) return std::nullopt;
        // libheif turns a thumbnail by its own properties only; one that has
        // none is stored as the primary is, so the primary's are applied.
        const bool ownOrientation = metadata::readHeifItemOrientation(bytes, *id).has_value();
        // The identity when libheif does the turning itself or when neither item states an
        // orientation.
        const ExifOrientation orientation =
            ownOrientation ? ExifOrientation{}
                           : metadata::readHeifItemOrientation(bytes, primaryId).value_or(ExifOrientation{});
        // The primary's handle reports its size as displayed, so the thumbnail's must be compared
        // as displayed too: stored as 320 x 240 with a quarter turn pending, it counts as 240 x
        // 320.
        const std::int64_t shownWidth = orientation.swapsDimensions() ? height : width;
        const std::int64_t shownHeight = orientation.swapsDimensions() ? width : height;
        // A thumbnail of another shape, for instance one with bars added, would not show the same
        // picture.
        if (!sameShape(shownWidth, shownHeight, heif->handleWidth(primary), heif->handleHeight(primary)))
          return std::nullopt;
        bool tooLarge = false;
        auto pixels = decodePixels(*heif, found, hasAlpha(*heif, found), tooLarge);
        // Also covers a decoded size over the limit, so `tooLarge` needs no look here.
        if (!pixels) return std::nullopt;
        return DecodedImage{orientedPixels(*pixels, orientation), std::nullopt};
      });
  // The outer optional is empty when the bytes could not be opened, the inner one when no
  // thumbnail fits. The caller sees none for both.
  return result ? std::move(*result) : std::nullopt;
}

const HeifDecoder& platformHeifDecoder() {
  // Built on the first call, which C++ makes thread-safe for a local static, and shared by all
  // later callers.
  static const HeifDecoder decoder;
  return decoder;
}

bool platformHeifDecoderAvailable() {
  return platformHeifDecoder().available();
}

std::optional<DecodedImage> decodePlatformHeifSync(std::string_view bytes) {
  // Only the image is passed on, so a caller cannot tell a picture refused for its size from an
  // undecodable one.
  return platformHeifDecoder().decode(bytes).image;
}

// Takes the bytes by value so that the coroutine owns them while it is suspended. It awaits
// nothing, so the decode occupies whichever thread runs the task.
Task<std::optional<DecodedImage>> decodePlatformHeif(std::string bytes) {
  co_return decodePlatformHeifSync(bytes);
}

// The item starts with a big-endian 32-bit offset, counted from just behind itself, to the TIFF
// header. None when that lies outside the item or the structure holds no entries.
std::optional<ExifBlock> parseHeifExifBlock(std::string_view block) {
  if (block.size() <= 4) return std::nullopt;
  std::uint64_t offset = 0;
  for (int i = 0; i < 4; ++i) offset = (offset << 8) | static_cast<std::uint8_t>(block[static_cast<std::size_t>(i)]);
  // With six bytes of "Exif" prefix the offset is 6 and the header starts at 10. The sum is
  // 64-bit, so an offset near the 32-bit maximum does not wrap to a small start.
  const std::uint64_t start = offset + 4;
  if (start >= block.size()) return std::nullopt;
  auto exif = parseExifBlock(block.substr(static_cast<std::size_t>(start)));
  if (!exif || exif->empty()) return std::nullopt;
  return exif;
}

}  // namespace lumarex
