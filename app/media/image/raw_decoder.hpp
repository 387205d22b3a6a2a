#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/native_library.hpp"

// Camera RAW through LibRaw, opened at run time and never linked: the
// embedded preview when the camera left a usable one, else the sensor data
// developed with LibRaw's defaults.
namespace lumarex {

class RawDecoder {
 public:
  explicit RawDecoder(OpenNativeLibrary open = openNativeLibrary);
  ~RawDecoder();
  RawDecoder(const RawDecoder&) = delete;
  RawDecoder& operator=(const RawDecoder&) = delete;

  // The library is looked up on first use, once; absence is remembered too.
  bool available() const;
  // None for anything LibRaw cannot open, a RAW over the pixel limit
  // (refused before unpacking) or a result that cannot be converted. A
  // preview without an orientation of its own gets the camera's. Never throws.
  DecodeResult decode(std::string_view bytes) const;

  struct Library;

 private:
  std::unique_ptr<NativeLibraryOnce<Library>> library_;
};

// The names tried, in order: LibRaw's thread-safe build first, and after each
// ".so.23" name the older ABI versions that stable distributions ship.
extern const std::array<const char*, 10> kRawLibraryNames;

// The one decoder of the process.
const RawDecoder& platformRawDecoder();
bool platformRawDecoderAvailable();
std::optional<DecodedImage> decodePlatformRawSync(std::string_view bytes);
// The same as a task; the work runs on the thread that awaits it.
Task<std::optional<DecodedImage>> decodePlatformRaw(std::string bytes);

}  // namespace lumarex
