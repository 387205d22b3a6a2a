#pragma once

#include <filesystem>
#include <optional>

#include "core/task.hpp"
#include "media/image/heif_decoder.hpp"
#include "media/image/raw_decoder.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "media/thumbnails/external_converters.hpp"

// Full-size JPEG copies of HEIF and camera RAW files that every view can
// decode: the native decoders first, then (HEIF only) the external
// converters.
namespace lumarex {

struct DisplayProxyTools {
  // None: that native decoder is not there.
  const HeifDecoder* heif = nullptr;
  const RawDecoder* raw = nullptr;
  ExternalProgramOptions programs;

  // The process's own decoders and the programs on its PATH.
  static DisplayProxyTools platform();
};

enum class NativeProxyKind { heif, raw };

// Worker body: decode the whole file natively and write it as JPEG (quality
// 90, full size, its EXIF kept) to `output`, flushed. Never throws.
bool writeDisplayProxyWithNativeDecoder(const std::filesystem::path& source, const std::filesystem::path& output,
                                        NativeProxyKind kind, const DisplayProxyTools& tools);

// Whether a displayable JPEG was written to `output`.
Task<bool> generateHighEfficiencyDisplayProxy(std::filesystem::path source, std::filesystem::path output,
                                              DisplayProxyTools tools);

// The display proxy's path in `directory`, made through a part file when it
// is not there yet; none when it cannot be made.
Task<std::optional<std::filesystem::path>> generateDisplayProxy(CachedImageDescriptor descriptor,
                                                                std::filesystem::path directory,
                                                                DisplayProxyTools tools);

}  // namespace lumarex
