#include "media/image/heif_decoder.hpp"

#include <libheif/heif.h>

#include <array>
#include <cstring>
#include <vector>

namespace lumarex {

// Our own types from libheif's header: the header is used, the library is not
// linked.
struct HeifDecoder::Library {
  void* handle = nullptr;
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

  bool resolve(void* library) {
    handle = library;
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
    return checkFiletype && contextAlloc && contextFree && readFromMemory && primaryHandle && handleRelease &&
           decodeImage && handleWidth && handleHeight && imageRelease && imageWidth && imageHeight && planeReadonly &&
           metadataIds && metadataSize && metadata;
  }
};

namespace {

constexpr std::array<const char*, 2> kLibraryNames{"libheif.so.1", "libheif.so"};
constexpr int kFiletypeNo = 0;
constexpr int kFiletypeUnsupported = 2;

std::optional<ExifBlock> readExif(const HeifDecoder::Library& heif, const heif_image_handle* handle) {
  heif_item_id id = 0;
  if (heif.metadataIds(handle, "Exif", &id, 1) < 1) return std::nullopt;
  const std::size_t size = heif.metadataSize(handle, id);
  if (size <= 4) return std::nullopt;
  std::string block(size, '\0');
  if (heif.metadata(handle, id, block.data()).code != heif_error_Ok) return std::nullopt;
  return parseHeifExifBlock(block);
}

DecodeResult decodeHandle(const HeifDecoder::Library& heif, const heif_image_handle* handle) {
  const std::int64_t width = heif.handleWidth(handle);
  const std::int64_t height = heif.handleHeight(handle);
  if (width <= 0 || height <= 0) return DecodeResult::none();
  if (exceedsPixelLimit(width, height)) return DecodeResult::refused();
  heif_image* decoded = nullptr;
  if (heif.decodeImage(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
          heif_error_Ok ||
      decoded == nullptr)
    return DecodeResult::none();
  std::unique_ptr<heif_image, decltype(heif.imageRelease)> image(decoded, heif.imageRelease);
  const int planeWidth = heif.imageWidth(decoded, heif_channel_interleaved);
  const int planeHeight = heif.imageHeight(decoded, heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane = heif.planeReadonly(decoded, heif_channel_interleaved, &stride);
  if (planeWidth <= 0 || planeHeight <= 0 || plane == nullptr || stride < 4 * planeWidth) return DecodeResult::none();
  // The decoded size is checked again: a header can promise less than it holds.
  if (exceedsPixelLimit(planeWidth, planeHeight)) return DecodeResult::refused();
  try {
    DecodedImage out{rasterFromMemory(plane, planeWidth, planeHeight, 4, static_cast<std::size_t>(stride)),
                     std::nullopt};
    image.reset();
    if (auto exif = readExif(heif, handle)) {
      exif->setOrientation(1);
      out.exif = std::move(exif);
    }
    return DecodeResult{std::move(out), false};
  } catch (const vips::VError&) {
    return DecodeResult::none();
  }
}

}  // namespace

HeifDecoder::HeifDecoder(OpenNativeLibrary open)
    : library_(std::make_unique<NativeLibraryOnce<Library>>(open, kLibraryNames)) {}

HeifDecoder::~HeifDecoder() = default;

bool HeifDecoder::available() const {
  return library_->get() != nullptr;
}

DecodeResult HeifDecoder::decode(std::string_view bytes) const {
  const Library* heif = library_->get();
  if (heif == nullptr || bytes.size() < 12) return DecodeResult::none();
  // libheif reads the bytes in place for as long as the context lives.
  std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
  const int filetype = heif->checkFiletype(buffer.data(), 12);
  if (filetype == kFiletypeNo || filetype == kFiletypeUnsupported) return DecodeResult::none();
  std::unique_ptr<heif_context, decltype(heif->contextFree)> context(heif->contextAlloc(), heif->contextFree);
  if (!context) return DecodeResult::none();
  if (heif->readFromMemory(context.get(), buffer.data(), buffer.size(), nullptr).code != heif_error_Ok)
    return DecodeResult::none();
  heif_image_handle* handle = nullptr;
  if (heif->primaryHandle(context.get(), &handle).code != heif_error_Ok || handle == nullptr)
    return DecodeResult::none();
  DecodeResult result = decodeHandle(*heif, handle);
  heif->handleRelease(handle);
  return result;
}

const HeifDecoder& platformHeifDecoder() {
  static const HeifDecoder decoder;
  return decoder;
}

bool platformHeifDecoderAvailable() {
  return platformHeifDecoder().available();
}

std::optional<DecodedImage> decodePlatformHeifSync(std::string_view bytes) {
  return platformHeifDecoder().decode(bytes).image;
}

Task<std::optional<DecodedImage>> decodePlatformHeif(std::string bytes) {
  co_return decodePlatformHeifSync(bytes);
}

std::optional<ExifBlock> parseHeifExifBlock(std::string_view block) {
  if (block.size() <= 4) return std::nullopt;
  std::uint64_t offset = 0;
  for (int i = 0; i < 4; ++i) offset = (offset << 8) | static_cast<std::uint8_t>(block[static_cast<std::size_t>(i)]);
  const std::uint64_t start = offset + 4;
  if (start >= block.size()) return std::nullopt;
  auto exif = parseExifBlock(block.substr(static_cast<std::size_t>(start)));
  if (!exif || exif->empty()) return std::nullopt;
  return exif;
}

}  // namespace lumarex
