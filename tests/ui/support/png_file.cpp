/*
 * Encodes a cairo surface as a PNG with zlib and stdio alone. writePngFile checks the surface,
 * writes the signature and header, then turns the rows one by one from premultiplied to straight
 * colour through a lookup table and feeds them to a single deflate stream. The compressed bytes
 * leave as a run of IDAT chunks, framed by writeChunk with length and checksum. A failed step
 * returns false at once, and what was written so far stays on disk.
 */
#include "ui/support/png_file.hpp"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lumarex::testing {

namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// PNG integers go most significant byte first whatever the host's order: 300 (0x0000012C) becomes
// 00 00 01 2C.
void putBigEndian(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

// The length counts the data alone, but the checksum covers type and data, so it starts at head +
// 4. With no data, as for IEND, crc32 must not be called again: given a null buffer it answers its
// start value and the type's checksum would be lost.
bool writeChunk(std::FILE* file, const char type[4], const unsigned char* data, std::size_t size) {
  unsigned char head[8];
  putBigEndian(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  unsigned char tail[4];
  putBigEndian(tail, static_cast<std::uint32_t>(crc));
  return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

// The straight colour of each premultiplied level at each opacity:
// unpremultiply[a][c].
const std::vector<std::array<unsigned char, 256>>& unpremultiplyTable() {
  static const auto table = [] {
    std::vector<std::array<unsigned char, 256>> levels(256);
    // Level 0 stays all zero, which avoids dividing by zero. Adding a / 2 rounds to nearest: a =
    // 128, c = 64 gives (16320 + 64) / 128 = 128.
    for (int a = 1; a < 256; ++a)
      for (int c = 0; c <= a; ++c) levels[a][c] = static_cast<unsigned char>((c * 255 + a / 2) / a);
    return levels;
  }();
  return table;
}

}  // namespace

bool writePngFile(const Cairo::RefPtr<Cairo::ImageSurface>& image, const std::filesystem::path& path) {
  image->flush();
  const int width = image->get_width();
  const int height = image->get_height();
  const int stride = image->get_stride();
  const unsigned char* pixels = image->get_data();
  const auto format = image->get_format();
  if ((format != Cairo::FORMAT_ARGB32 && format != Cairo::FORMAT_RGB24) || pixels == nullptr || width <= 0 ||
      height <= 0)
    return false;
  // RGB24 leaves its top byte undefined: opaque.
  const std::uint32_t opaque = format == Cairo::FORMAT_RGB24 ? 0xFF000000u : 0;

  File file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char header[13];
  putBigEndian(header, static_cast<std::uint32_t>(width));
  putBigEndian(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering (every row says "none")
  header[12] = 0;  // not interlaced
  if (std::fwrite(kSignature, 1, sizeof kSignature, file.get()) != sizeof kSignature ||
      !writeChunk(file.get(), "IHDR", header, sizeof header))
    return false;

  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return false;
  // Made after deflateInit succeeded, so each return below ends the stream. The deleter frees
  // zlib's state, not the struct on the stack.
  std::unique_ptr<z_stream, decltype(&deflateEnd)> ending(&stream, &deflateEnd);
  const auto& straight = unpremultiplyTable();
  // The leading byte is the row's filter type; it keeps its initial 0 ("none") because pixels are
  // written from offset 1.
  std::vector<unsigned char> row(1 + 4 * static_cast<std::size_t>(width));
  std::vector<unsigned char> out(1 << 16);
  // A full output buffer may hide more output, so deflate runs again until it leaves room, and
  // when finishing until the stream ends. Z_BUF_ERROR is no failure here: it means there was
  // nothing left to do.
  auto drain = [&](int flush) {
    int status = Z_OK;
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) return false;
      const std::size_t produced = out.size() - stream.avail_out;
      if (produced > 0 && !writeChunk(file.get(), "IDAT", out.data(), produced)) return false;
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    return true;
  };
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = pixels + static_cast<std::size_t>(y) * stride;
    unsigned char* px = row.data() + 1;
    for (int x = 0; x < width; ++x, in += 4, px += 4) {
      std::uint32_t argb;
      // Cairo defines a pixel as a 32-bit word in host order, so the shifts below hold on any
      // machine.
      std::memcpy(&argb, in, 4);
      argb |= opaque;
      const unsigned a = argb >> 24;
      const auto& level = straight[a];
      px[0] = level[(argb >> 16) & 0xFF];
      px[1] = level[(argb >> 8) & 0xFF];
      px[2] = level[argb & 0xFF];
      px[3] = static_cast<unsigned char>(a);
    }
    stream.next_in = row.data();
    stream.avail_in = static_cast<uInt>(row.size());
    if (!drain(Z_NO_FLUSH)) return false;
  }
  if (!drain(Z_FINISH)) return false;
  // Flushing brings out write errors still held in stdio's buffer; the closing handle drops its
  // own result.
  return writeChunk(file.get(), "IEND", nullptr, 0) && std::fflush(file.get()) == 0;
}

}  // namespace lumarex::testing
