/*
 * Recognises image and film formats by comparing the first bytes of a file with known signatures.
 * The functions that take a path read a short head and hand it to the matching bytes function,
 * which does no file access. The order of the tests matters for "ftyp" files, since HEIF stills
 * and MP4 films share that structure and only the brand tells them apart. Unreadable files end as
 * `other` or none.
 */
#include "media/metadata/container_sniffing.hpp"

#include <array>

#include "media/metadata/big_endian.hpp"
#include "media/metadata/byte_source.hpp"
#include "media/metadata/metadata_text.hpp"

namespace lumarex::metadata {
namespace {

using namespace std::string_view_literals;

// Brands are exactly four characters and are compared byte for byte, so upper-case text has to be
// lowered by the caller.
constexpr auto kHeifBrands = std::to_array<std::string_view>(
    {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "avif", "avis"});

bool isHeifBrand(std::string_view brand) {
  for (std::string_view b : kHeifBrands)
    if (b == brand) return true;
  return false;
}

// The head of a short file may hold less than `count` bytes, so the sniffers check its size before
// they index into it.
std::optional<std::string> readHead(const std::filesystem::path& path, std::size_t count) {
  try {
    const auto file = FileByteSource::open(path);
    if (!file) return std::nullopt;
    return file->read(0, count);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::string_view imageContainerKindName(ImageContainerKind kind) {
  switch (kind) {
    case ImageContainerKind::jpeg:
      return "jpeg";
    case ImageContainerKind::png:
      return "png";
    case ImageContainerKind::heif:
      return "heif";
    case ImageContainerKind::other:
      return "other";
  }
  // Reached only by a value outside the enumerators, as every one of them returns above.
  return "other";
}

std::string_view videoContainerKindName(VideoContainerKind kind) {
  switch (kind) {
    case VideoContainerKind::isoBmff:
      return "isoBmff";
    case VideoContainerKind::quickTime:
      return "quickTime";
    case VideoContainerKind::matroska:
      return "matroska";
    case VideoContainerKind::avi:
      return "avi";
    case VideoContainerKind::mpegTs:
      return "mpegTs";
    case VideoContainerKind::flv:
      return "flv";
    case VideoContainerKind::asf:
      return "asf";
    case VideoContainerKind::mpegPs:
      return "mpegPs";
  }
  return "isoBmff";
}

std::string toString(ImageContainerKind kind) {
  return "ImageContainerKind." + std::string(imageContainerKindName(kind));
}

std::string toString(VideoContainerKind kind) {
  return "VideoContainerKind." + std::string(videoContainerKindName(kind));
}

ImageContainerKind sniffImageContainerBytes(std::string_view head) {
  if (head.starts_with("\xFF\xD8\xFF"sv)) return ImageContainerKind::jpeg;
  if (head.starts_with("\x89PNG\r\n\x1A\n"sv)) return ImageContainerKind::png;
  // An "ftyp" box holds its size, its type, the major brand at 8, a minor version at 12 and the
  // compatible brands from 16 on.
  if (head.size() < 16 || head.substr(4, 4) != "ftyp") return ImageContainerKind::other;
  std::size_t end = static_cast<std::size_t>(*readBigEndian(head, 0, 4));
  // A size that is too small or reaches past the head is replaced by the end of the head, so the
  // loop below cannot read outside it. With size 24, the brands at 16 and 20 are checked.
  if (end < 16 || end > head.size()) end = head.size();
  if (isHeifBrand(head.substr(8, 4))) return ImageContainerKind::heif;
  for (std::size_t at = 16; at + 4 <= end; at += 4)
    if (isHeifBrand(head.substr(at, 4))) return ImageContainerKind::heif;
  return ImageContainerKind::other;
}

ImageContainerKind sniffImageContainer(const std::filesystem::path& path) {
  // With 64 bytes, up to (64 - 16) / 4 = 12 compatible brands can be seen.
  const auto head = readHead(path, 64);
  return head ? sniffImageContainerBytes(*head) : ImageContainerKind::other;
}

std::optional<VideoContainerKind> sniffVideoContainerBytes(std::string_view head) {
  auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(head[i]); };
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp") {
    // Only the major brand is tested, in any letter case. A film that lists a HEIF brand merely as
    // compatible therefore still counts as a film.
    if (isHeifBrand(asciiLowerCased(head.substr(8, 4)))) return std::nullopt;
    return VideoContainerKind::isoBmff;
  }
  if (head.size() >= 8) {
    // Older QuickTime files have no "ftyp" box and start directly with one of these atoms, whose
    // type follows the four-byte size.
    const std::string_view atom = head.substr(4, 4);
    for (std::string_view t : {"moov", "mdat", "wide", "free", "skip", "pnot"})
      if (atom == t) return VideoContainerKind::quickTime;
  }
  if (head.starts_with("\x1A\x45\xDF\xA3"sv)) return VideoContainerKind::matroska;
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "AVI ") return VideoContainerKind::avi;
  // Transport stream packets are 188 bytes long and start with 0x47. The second form has a
  // four-byte prefix before each packet, which puts the sync bytes at 4 and 4 + 192 = 196. Two
  // sync bytes are required because a single 0x47 is just the letter G, with which a GIF also
  // starts.
  if ((head.size() >= 189 && byteAt(0) == 0x47 && byteAt(188) == 0x47) ||
      (head.size() >= 197 && byteAt(4) == 0x47 && byteAt(196) == 0x47)) {
    return VideoContainerKind::mpegTs;
  }
  if (head.starts_with("FLV\x01"sv)) return VideoContainerKind::flv;
  if (head.starts_with("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv)) {
    return VideoContainerKind::asf;
  }
  // The sv suffix keeps the zero bytes in the signature. A plain literal would end at its first
  // byte and so match every head.
  if (head.starts_with("\x00\x00\x01\xBA"sv)) return VideoContainerKind::mpegPs;
  return std::nullopt;
}

std::optional<VideoContainerKind> sniffVideoContainer(const std::filesystem::path& path) {
  // The longest look-ahead, for prefixed transport stream packets, needs 197 bytes.
  const auto head = readHead(path, 256);
  return head ? sniffVideoContainerBytes(*head) : std::nullopt;
}

}  // namespace lumarex::metadata
