#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/local_time.hpp"

// Byte builders, a zone switch and the generated fixtures for the media
// reader tests.
namespace lumarex::testing_media {

inline std::string u8(std::uint8_t v) {
  return std::string(1, static_cast<char>(v));
}
inline std::string be16(std::uint16_t v) {
  return u8(v >> 8) + u8(v & 0xFF);
}
inline std::string be32(std::uint32_t v) {
  return be16(static_cast<std::uint16_t>(v >> 16)) + be16(static_cast<std::uint16_t>(v & 0xFFFF));
}
inline std::string be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v & 0xFFFFFFFF));
}
// `width` bytes big-endian (wider than 8: zeros in front).
inline std::string beN(std::uint64_t v, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out += u8(i >= 8 ? 0 : static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
  return out;
}

// A box: 32-bit size, type, payload.
inline std::string box(std::string_view type, std::string_view payload) {
  return be32(static_cast<std::uint32_t>(8 + payload.size())) + std::string(type) + std::string(payload);
}
// A full box: version and flags in front of the payload.
inline std::string fullBox(std::string_view type, std::uint8_t version, std::string_view payload) {
  return box(type, u8(version) + std::string(3, '\0') + std::string(payload));
}

// The process's zone for one scope; the zone before is put back after.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (hadOld_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::string old_;
  bool hadOld_ = false;
};

inline localtime::Moment local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return localtime::fromLocal({y, mo, d, h, mi, s, 0});
}

inline std::filesystem::path fixture(std::string_view name) {
  return std::filesystem::path(LUMAREX_MEDIA_FIXTURES) / name;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the test's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumarex-media-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace lumarex::testing_media
