/*
 * Gives tests real files on disk to work on: a temporary folder that lives as long as its object,
 * plain byte files, file times and JPEGs generated through libvips. The helpers share no state
 * beyond the paths passed to them. A test creates the folder first, then writes into it, since the
 * writers create no parent folders.
 */
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vips/vips8>

#include "media/image/image_codec.hpp"

namespace lumarex::testing {

// A folder of its own under the system's temporary folder, removed at the
// end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumarex-thumbs-XXXXXX").string();
    // mkdtemp overwrites the six X's in the buffer it is given, so the pattern must be a mutable
    // string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    // With an error code remove_all reports a failed removal without throwing, which in a
    // destructor would end the test process.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  // A copy would delete the folder while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so a reader called next sees the
  // bytes.
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::filesystem::path& path) {
  // A file that can't be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the modification time to `micros` since the epoch.
inline void setModifiedMicros(const std::filesystem::path& path, std::int64_t micros) {
  struct timespec times[2];
  // 1,500,000 micros become 1 second and 500,000,000 nanoseconds.
  times[0].tv_sec = micros / 1'000'000;
  times[0].tv_nsec = (micros % 1'000'000) * 1000;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline std::int64_t micros(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// A JPEG of w x h in one colour, with the EXIF orientation when not 1.
inline void writeJpeg(const std::filesystem::path& path, int width, int height, int orientation = 1,
                      std::vector<double> colour = {200, 40, 40}) {
  ensureImageCodec();
  // Adding the colour to black yields float pixels, hence the cast back to 8 bits.
  vips::VImage image = (vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + colour)
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // Only the tag is set; the pixels stay unrotated, width by height.
  if (orientation != 1) image.set(VIPS_META_ORIENTATION, orientation);
  image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 70));
}

inline std::pair<int, int> jpegSize(const std::filesystem::path& path) {
  ensureImageCodec();
  // Loading applies no orientation, so this is the stored size.
  auto image = vips::VImage::new_from_file(path.c_str());
  return {image.width(), image.height()};
}

}  // namespace lumarex::testing
