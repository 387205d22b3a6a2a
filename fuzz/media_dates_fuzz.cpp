// The EXIF date-time and file-name date parsers over any text, in a zone
// with summer time: whatever they answer lies within the plausible window.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "media/metadata/media_dates.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex::metadata;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Moment now{std::chrono::seconds(1'700'000'000)};
  const Moment latest = now + std::chrono::seconds(86'400);
  if (const auto exif = parseExifDateTime(text, now); exif && *exif > latest) std::abort();
  if (const auto name = parseMediaDateFromFileName(text, now); name && *name > latest) std::abort();
  if (const auto timed = parseMediaDateTimeFromFileName(text, now); timed && *timed > latest) std::abort();
  return 0;
}
