// The ISO box walker, the HEIF Exif locator and the video capture-time
// readers over any bytes: they answer none or empty, never fault, and keep
// their read budgets.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/metadata/capture_time.hpp"
#include "media/metadata/exif_head_bytes.hpp"
#include "media/metadata/media_box.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex::metadata;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const MemoryByteSource source(bytes);
  const Moment now{std::chrono::seconds(1'700'000'000)};

  const std::string exif = readHeifExifBlock(source);
  if (exif.size() > kExifHeadBytes) std::abort();

  if (const auto moov = findBox(source, "moov", 0, source.length())) {
    if (moov->start > moov->end || moov->end > source.length()) std::abort();
    (void)readQuickTimeCaptureWallClock(source, *moov, now);
    if (const auto mvhd = findBox(source, "mvhd", moov->start, moov->end))
      (void)readMovieHeaderDate(source, *mvhd, now);
    if (readBoxRegion(source, *moov).size() > kMaxBoxRegionBytes) std::abort();
  }
  return 0;
}
