#pragma once

#include <filesystem>
#include <optional>

#include "media/image/heif_decoder.hpp"
#include "media/thumbnails/thumbnail_worker.hpp"

namespace lumarex {

// Worker body: the thumbnail of the HEIF file at the request's
// decodeSourcePath made from the thumbnail the file embeds, when that one
// is large enough for the request's size; the full picture is never
// decoded. None otherwise (no HEIF, no or too small a thumbnail, no
// decoder), and the caller goes the long way. Never throws.
std::optional<std::filesystem::path> generateEmbeddedHeifThumbnail(const ThumbnailWorkerRequest& request,
                                                                   const HeifDecoder& heif);

}  // namespace lumarex
