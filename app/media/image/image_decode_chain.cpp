/*
 * Passes encoded bytes to the codec and then to whichever native decoders are supplied, stopping
 * at the first image or size refusal; a null pointer in the set leaves that decoder out.
 */
#include "media/image/image_decode_chain.hpp"

namespace lumarex {

NativeDecoders platformNativeDecoders() {
  return NativeDecoders{&platformHeifDecoder(), &platformRawDecoder()};
}

DecodeResult decodeWithWorkerChain(std::string_view bytes, const NativeDecoders& natives) {
  DecodeResult result = decodeWithCodec(bytes);
  if (result.image || result.tooLarge) return result;
  if (natives.heif != nullptr) {
    result = natives.heif->decode(bytes);
    if (result.image || result.tooLarge) return result;
  }
  // Nothing follows this decoder, so its result is returned unexamined, failures included.
  if (natives.raw != nullptr) return natives.raw->decode(bytes);
  return DecodeResult::none();
}

DecodeResult decodeWithWorkerChain(std::string_view bytes) {
  return decodeWithWorkerChain(bytes, platformNativeDecoders());
}

}  // namespace lumarex
