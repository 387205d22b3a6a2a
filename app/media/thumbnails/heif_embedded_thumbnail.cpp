/*
 * Reads the whole file into memory, has the decoder take out the embedded thumbnail and hands
 * those pixels to the shared thumbnail writer; a missing path, a step without a result or an
 * exception gives no answer.
 */
#include "media/thumbnails/heif_embedded_thumbnail.hpp"

#include "core/files.hpp"
#include "media/image/image_codec.hpp"

namespace lumarex {

std::optional<std::filesystem::path> generateEmbeddedHeifThumbnail(const ThumbnailWorkerRequest& request,
                                                                   const HeifDecoder& heif) {
  try {
    if (request.decodeSourcePath.empty() || !heif.available()) return std::nullopt;
    ensureImageCodec();
    const auto shown = heif.decodeThumbnail(files::readAll(request.decodeSourcePath), request.longestSide);
    if (!shown) return std::nullopt;
    return writeThumbnailOfPixels(request, shown->pixels);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace lumarex
