/*
 * Makes image bytes in memory for the codec tests and reads them back, either through libvips or
 * through the exiftool program. A test typically encodes a small picture, builds a TIFF block by
 * hand and splices it in behind the JPEG start marker, which gives it control over each EXIF byte.
 * No state is kept between calls.
 */
#include "image_test_support.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "media/image/image_codec.hpp"

namespace lumarex::testing {

std::string encodedImage(const vips::VImage& image, const char* suffix) {
  ensureImageCodec();
  void* out = nullptr;
  std::size_t size = 0;
  // libvips allocates the buffer and the caller owns it, hence the copy and g_free().
  image.write_to_buffer(suffix, &out, &size, vips::VImage::option()->set("strip", true));
  std::string bytes(static_cast<const char*>(out), size);
  g_free(out);
  return bytes;
}

std::string encodedImage(int width, int height, const char* suffix) {
  ensureImageCodec();
  return encodedImage(vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + 128, suffix);
}

vips::VImage decodedImage(const std::string& bytes) {
  // new_from_buffer() neither copies the bytes nor decodes at once; copy_memory() forces the
  // decode while `bytes` is alive.
  return vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory();
}

namespace {

void put(std::string& out, std::uint32_t value, int width, bool little) {
  for (int i = 0; i < width; ++i) {
    // For width 2, the value 6 becomes 06 00 when little and 00 06 otherwise.
    const int shift = 8 * (little ? i : width - 1 - i);
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

}  // namespace

std::string tiffBlock(bool little, const std::vector<TiffEntry>& entries, std::size_t trailing) {
  std::string out = little ? std::string("II\x2a\0", 4) : std::string("MM\0\x2a", 4);
  put(out, 8, 4, little);
  put(out, static_cast<std::uint32_t>(entries.size()), 2, little);
  for (const auto& e : entries) {
    put(out, e.tag, 2, little);
    put(out, e.type, 2, little);
    put(out, e.count, 4, little);
    // A 2-byte value fills the front of the 4-byte field in either byte order, so the padding
    // comes after it.
    if (e.type == 3) {
      put(out, e.value, 2, little);
      put(out, 0, 2, little);
    } else {
      put(out, e.value, 4, little);
    }
  }
  put(out, 0, 4, little);
  out.append(trailing, '\0');
  return out;
}

std::string withApp1(const std::string& jpeg, const std::string& tiff) {
  // The length counts its own 2 bytes and the 6 of the Exif header. It has 16 bits, so `tiff` may
  // hold at most 65527 bytes.
  const std::size_t length = 8 + tiff.size();
  std::string out = jpeg.substr(0, 2);
  out += '\xFF';
  out += '\xE1';
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length & 0xFF);
  out += std::string("Exif\0\0", 6);
  out += tiff;
  out += jpeg.substr(2);
  return out;
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(LUMAREX_IMAGE_FIXTURES) / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

nlohmann::json exiftool(const std::string& bytes) {
  gchar* path = nullptr;
  const int fd = g_file_open_tmp("lumarex-exif-XXXXXX.jpg", &path, nullptr);
  if (fd < 0) return nullptr;
  close(fd);
  g_file_set_contents(path, bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  const gchar* argv[] = {"exiftool", "-j", "-n", "-G1", path, nullptr};
  gchar* out = nullptr;
  g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
               nullptr, nullptr);
  g_unlink(path);
  g_free(path);
  // Without output, or with output that is not JSON, the result is a null value instead of an
  // exception.
  nlohmann::json json = nlohmann::json::parse(out ? out : "null", nullptr, false);
  g_free(out);
  return json.is_array() && !json.empty() ? json[0] : nlohmann::json();
}

}  // namespace lumarex::testing
