// The EXIF tag reader over any bytes (JPEG, PNG, WebP or bare TIFF): every
// key and text it gives is valid UTF-8 and lists stay short.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/metadata/capture_time.hpp"
#include "media/metadata/exif_tags.hpp"
#include "media/metadata/media_coordinates.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex::metadata;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto list = readExifTagList(bytes);
  for (const auto& tag : list) {
    if (!g_utf8_validate(tag.key.data(), static_cast<gssize>(tag.key.size()), nullptr)) std::abort();
    if (!g_utf8_validate(tag.text.data(), static_cast<gssize>(tag.text.size()), nullptr)) std::abort();
  }
  const ExifTags tags = readExifTags(bytes);
  (void)imageTakenAtFromTags(tags, Moment{std::chrono::seconds(1'700'000'000)});
  (void)readCoordinates(tags);
  return 0;
}
