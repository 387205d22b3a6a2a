#pragma once

#include <string_view>

#include "media/image/heif_decoder.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/raw_decoder.hpp"

// The decoders tried in a background job, in order: libvips, then libheif,
// then LibRaw. The engine codec (GdkPixbuf) comes last, on the calling
// thread, and is not part of this chain.
namespace lumarex {

struct NativeDecoders {
  const HeifDecoder* heif = nullptr;
  const RawDecoder* raw = nullptr;
};

// The process's own libheif and LibRaw decoders.
NativeDecoders platformNativeDecoders();

// The first decoder that makes an image wins; one that refuses the size ends
// the chain (the next decoder would meet the same image).
DecodeResult decodeWithWorkerChain(std::string_view bytes, const NativeDecoders& natives);
DecodeResult decodeWithWorkerChain(std::string_view bytes);

}  // namespace lumarex
