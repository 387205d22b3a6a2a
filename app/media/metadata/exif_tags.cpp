/*
 * Finds the TIFF block in the bytes of a JPEG, PNG, WebP or bare TIFF and turns its directories
 * into a list of keyed, printable tags. locateTiff walks the container and gives a view of the
 * block; Tiff reads numbers from it in the block's byte order; Reader walks the directories and
 * queues the sub-directories they point to. Offsets and counts come from the file, so readIfd
 * checks them against the block before printable and appendValue read without checks of their own.
 * The views do not own the bytes, which must outlive the call.
 */
#include "media/metadata/exif_tags.hpp"

#include <glib.h>

#include <array>
#include <charconv>
#include <set>

#include "core/trim_white_space.hpp"
#include "media/metadata/metadata_text.hpp"

namespace lumarex::metadata {
namespace {

using namespace std::string_view_literals;

// The sv suffix keeps the NUL bytes: this is 6 characters long. Built from a plain C string it
// would end at the first NUL and match too much; the same goes for the two TIFF marks below.
constexpr std::string_view kExifPrefix = "Exif\0\0"sv;
constexpr std::string_view kTiffLittle = "II*\0"sv;
constexpr std::string_view kTiffBig = "MM\0*"sv;

// Needs at + 4 <= b.size(). Each byte goes through uint8_t before it is widened, or a byte of 0x80
// and up could be sign-extended and spoil the higher bits.
std::uint32_t u32be(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3]));
}

// The little-endian twin of u32be, for the chunk lengths of WebP.
std::uint32_t u32le(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at]));
}

// An eXIf or EXIF chunk may carry the "Exif\0\0" of a JPEG segment in front.
std::string_view stripExifPrefix(std::string_view data) {
  return data.starts_with(kExifPrefix) ? data.substr(kExifPrefix.size()) : data;
}

// Walks the marker segments from just behind the two-byte start marker until it meets an APP1
// segment with the Exif prefix. APP1 segments with other content are stepped over.
std::optional<std::string_view> tiffInJpeg(std::string_view b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (static_cast<std::uint8_t>(b[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<std::uint8_t>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone with no length field, so reading one would take the next marker's
    // bytes for a length.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the image data: no more headers
    const std::size_t length =
        (static_cast<std::size_t>(static_cast<std::uint8_t>(b[at + 2])) << 8) | static_cast<std::uint8_t>(b[at + 3]);
    // The length counts its own two bytes, so less than 2 cannot be right.
    if (length < 2) return std::nullopt;
    const std::size_t payload = at + 4;
    const std::size_t end = std::min(b.size(), at + 2 + length);
    if (marker == 0xE1 && b.substr(payload, end - std::min(end, payload)).starts_with(kExifPrefix)) {
      // A segment cut off by the end of the head still gives what it holds.
      return b.substr(payload + kExifPrefix.size(), end - payload - kExifPrefix.size());
    }
    // Two marker bytes plus the length: a segment at 2 with length 16 puts the next marker at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

// Walks the chunks behind the 8-byte signature: length, type, data, CRC. An IHDR at 8 has its 13
// data bytes at 16, so the next chunk starts at 16 + 13 + 4 = 33. The search ends at the first
// IDAT.
std::optional<std::string_view> tiffInPng(std::string_view b) {
  std::size_t at = 8;
  while (at + 8 <= b.size()) {
    const std::uint32_t length = u32be(b, at);
    const std::string_view type = b.substr(at + 4, 4);
    const std::size_t data = at + 8;
    // The loop condition ensures data <= b.size(), so the subtraction cannot wrap. A cut-off eXIf
    // chunk still gives the part that is there.
    if (length > b.size() - data) {
      if (type == "eXIf") return stripExifPrefix(b.substr(data));
      return std::nullopt;
    }
    if (type == "eXIf") return stripExifPrefix(b.substr(data, length));
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    at = data + length + 4;  // the CRC
  }
  return std::nullopt;
}

// Walks the RIFF chunks behind the 12 bytes of "RIFF", size and "WEBP".
std::optional<std::string_view> tiffInWebp(std::string_view b) {
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string_view type = b.substr(at, 4);
    const std::uint32_t length = u32le(b, at + 4);
    const std::size_t data = at + 8;
    if (type == "EXIF") return stripExifPrefix(b.substr(data, std::min<std::size_t>(length, b.size() - data)));
    if (length > b.size() - data) return std::nullopt;
    // RIFF pads chunks of odd length with one byte: 5 data bytes at 20 put the next chunk at 26.
    at = data + length + (length & 1);
  }
  return std::nullopt;
}

// The TIFF block inside whichever container the bytes begin with.
std::optional<std::string_view> locateTiff(std::string_view b) {
  if (b.starts_with(kTiffLittle) || b.starts_with(kTiffBig)) return b;
  if (b.starts_with("\xFF\xD8"sv)) return tiffInJpeg(b);
  if (b.starts_with("\x89PNG\r\n\x1A\n"sv)) return tiffInPng(b);
  // The size test comes first because substr throws when its start lies beyond the end.
  if (b.size() >= 12 && b.starts_with("RIFF"sv) && b.substr(8, 4) == "WEBP"sv) return tiffInWebp(b);
  return std::nullopt;
}

// Sizes of the TIFF field types 1 to 13; 0 for types we do not know.
constexpr std::array<std::uint8_t, 14> kTypeSize{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
// The values are the type numbers of the TIFF format and index kTypeSize. A further type needs a
// size there and a case in appendValue.
enum Type : std::uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kSByte = 6,
  kUndefined = 7,
  kSShort = 8,
  kSLong = 9,
  kSRational = 10,
  kFloat = 11,
  kDouble = 12,
  kIfd = 13,
};

// Reads numbers from the block in its own byte order. Offsets are not checked here; callers must
// have made sure that the whole number lies inside.
class Tiff {
 public:
  Tiff(std::string_view bytes, bool little) : b_(bytes), little_(little) {}
  std::size_t size() const { return b_.size(); }
  std::string_view bytes() const { return b_; }

  std::uint64_t number(std::size_t at, std::size_t width) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // Takes the most significant byte first in either order. For the bytes 01 02 this gives
      // 0x0102 in big-endian and 0x0201 in little-endian data.
      const auto byte = static_cast<std::uint8_t>(b_[little_ ? at + width - 1 - i : at + i]);
      v = (v << 8) | byte;
    }
    return v;
  }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(number(at, 2)); }
  std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(number(at, 4)); }

 private:
  std::string_view b_;
  bool little_;
};

// to_chars ignores the locale, prints 8-bit integers as numbers rather than characters, and gives
// floating-point values in their shortest exact form. 32 characters hold the longest of these.
void appendDecimal(std::string& out, auto value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

// Valid UTF-8, with U+FFFD for each invalid sequence.
std::string validUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  // GLib allocates the repaired copy, so g_free has to release it.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

void appendValue(std::string& out, const Tiff& tiff, std::uint16_t type, std::size_t at) {
  switch (type) {
    case kByte:
    case kUndefined:
      appendDecimal(out, static_cast<std::uint8_t>(tiff.number(at, 1)));
      break;
    case kSByte:
      appendDecimal(out, static_cast<std::int8_t>(tiff.number(at, 1)));
      break;
    case kShort:
      appendDecimal(out, tiff.u16(at));
      break;
    case kSShort:
      appendDecimal(out, static_cast<std::int16_t>(tiff.u16(at)));
      break;
    case kLong:
    case kIfd:
      appendDecimal(out, tiff.u32(at));
      break;
    case kSLong:
      appendDecimal(out, static_cast<std::int32_t>(tiff.u32(at)));
      break;
    case kRational:
    case kSRational: {
      const std::uint32_t n = tiff.u32(at), d = tiff.u32(at + 4);
      if (type == kRational)
        appendDecimal(out, n);
      else
        appendDecimal(out, static_cast<std::int32_t>(n));
      // Rationals are not reduced: 10/1250 stays "10/1250" and 50/1 becomes "50". No division
      // takes place, so a denominator of 0 is harmless and shows as "/0".
      if (d != 1) {
        out.push_back('/');
        if (type == kRational)
          appendDecimal(out, d);
        else
          appendDecimal(out, static_cast<std::int32_t>(d));
      }
      break;
    }
    case kFloat: {
      const std::uint32_t raw = tiff.u32(at);
      float f;
      static_assert(sizeof f == sizeof raw);
      // Copies the bit pattern, as a cast would convert the number instead.
      __builtin_memcpy(&f, &raw, sizeof f);
      appendDecimal(out, f);
      break;
    }
    case kDouble: {
      const std::uint64_t raw = tiff.number(at, 8);
      double d;
      static_assert(sizeof d == sizeof raw);
      __builtin_memcpy(&d, &raw, sizeof d);
      appendDecimal(out, d);
      break;
    }
    default:
      break;
  }
}

bool allPrintableAscii(std::string_view data) {
  for (char c : data) {
    const auto u = static_cast<std::uint8_t>(c);
    if (u < 0x20 || u > 0x7E) return false;
  }
  return true;
}

// Expects `count` values of a known type to lie inside the block, as readIfd has checked. A count
// of 0 gives empty text for ASCII and UNDEFINED and "[]" for the other types.
std::string printable(const Tiff& tiff, std::uint16_t type, std::size_t at, std::uint32_t count) {
  const std::size_t unit = kTypeSize[type];
  if (type == kAscii) {
    std::string_view text = tiff.bytes().substr(at, count);
    text = text.substr(0, text.find('\0'));
    return validUtf8(text);
  }
  // The UNDEFINED bytes 30 32 33 32 give "0232", while 01 02 03 00 fall through to "[1, 2, 3, 0]".
  if (type == kUndefined && allPrintableAscii(tiff.bytes().substr(at, count))) {
    return std::string(tiff.bytes().substr(at, count));
  }
  if (count == 1) {
    std::string out;
    appendValue(out, tiff, type, at);
    return out;
  }
  std::string out = "[";
  // The cap keeps a value with millions of numbers from growing into a huge text.
  const std::size_t shown = std::min<std::size_t>(count, kMaxListedValues);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    appendValue(out, tiff, type, at + i * unit);
  }
  out += count > kMaxListedValues ? ", ...]" : "]";
  return out;
}

std::string keyFor(ExifGroup group, std::uint16_t number) {
  std::string key(exifGroupName(group));
  key.push_back(' ');
  if (const auto name = exifTagName(group, number)) {
    key += *name;
    return key;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  key += "Tag 0x";
  // Takes four bits at a time from the top, so there are four digits: 0xC001 in the exif group
  // gives "EXIF Tag 0xC001".
  for (int shift = 12; shift >= 0; shift -= 4) key.push_back(kHex[(number >> shift) & 0xF]);
  return key;
}

// Walks the directories of one block. It keeps a reference to the Tiff, which must outlive it, and
// one set of offsets already read, shared by the main, sub and thumbnail directories.
class Reader {
 public:
  explicit Reader(const Tiff& tiff) : tiff_(tiff) {}

  // Reads the IFD at `offset` into the list; answers the offset of the next
  // IFD (0 when none).
  std::uint32_t readIfd(std::uint32_t offset, ExifGroup group, std::vector<ExifTag>& out) {
    // Each IFD is read once, so that offsets pointing back cannot loop.
    if (offset < 8 || !seen_.insert(offset).second) return 0;
    // Comparing with the remaining size, after the first test, avoids wrapping below 0.
    if (offset > tiff_.size() || tiff_.size() - offset < 2) return 0;
    const std::size_t count = std::min<std::size_t>(tiff_.u16(offset), kMaxIfdEntries);
    std::size_t entry = offset + 2;
    std::size_t read = 0;
    for (; read < count && entry + 12 <= tiff_.size(); ++read, entry += 12) {
      const std::uint16_t number = tiff_.u16(entry);
      const std::uint16_t type = tiff_.u16(entry + 2);
      const std::uint32_t valueCount = tiff_.u32(entry + 4);
      if (type == 0 || type >= kTypeSize.size()) continue;
      // At most 4 G values of at most 8 bytes: the product fits in 64 bits.
      const std::uint64_t length = static_cast<std::uint64_t>(valueCount) * kTypeSize[type];
      // Up to 4 bytes sit in the entry itself, longer data at an offset: one SHORT (2 bytes) is
      // inline, three SHORTs (6 bytes) are not.
      std::uint64_t at = entry + 8;
      if (length > 4) at = tiff_.u32(entry + 8);
      if (at > tiff_.size() || length > tiff_.size() - at) continue;  // data outside the bytes
      const ExifGroup sub = subIfdGroup(group, number);
      if (sub != group && (type == kLong || type == kIfd) && valueCount >= 1) {
        // Queued rather than read at once, so the tags of this directory stay together in the
        // list. The pointer itself is listed as a tag too.
        pending_.push_back({tiff_.u32(static_cast<std::size_t>(at)), sub});
      }
      out.push_back(ExifTag{group, number, keyFor(group, number),
                            printable(tiff_, type, static_cast<std::size_t>(at), valueCount)});
    }
    // A directory cut short by the end of the block has no readable link to a next one.
    if (read < count || entry + 4 > tiff_.size()) return 0;
    return tiff_.u32(entry);
  }

  // Reads the IFDs that the last IFD pointed to.
  void readPending(std::vector<ExifTag>& out) {
    while (!pending_.empty()) {
      // Copies the entry before it is erased, as readIfd may add to the queue. An Exif directory
      // thus puts its Interoperability directory behind a waiting GPS one.
      const auto [offset, group] = pending_.front();
      pending_.erase(pending_.begin());
      readIfd(offset, group, out);
    }
  }

 private:
  // Gives the group of the directory that a tag points to, or `group` itself when the tag is no
  // such pointer. GPS, Interoperability and thumbnail directories lead no further.
  static ExifGroup subIfdGroup(ExifGroup group, std::uint16_t number) {
    if (group == ExifGroup::image && number == 0x8769) return ExifGroup::exif;
    if (group == ExifGroup::image && number == 0x8825) return ExifGroup::gps;
    if (group == ExifGroup::exif && number == 0xA005) return ExifGroup::interoperability;
    return group;
  }

  struct Pending {
    std::uint32_t offset;
    ExifGroup group;
  };
  const Tiff& tiff_;
  std::set<std::uint32_t> seen_;
  std::vector<Pending> pending_;
};

}  // namespace

std::vector<ExifTag> readExifTagList(std::string_view bytes) {
  std::vector<ExifTag> tags;
  const auto block = locateTiff(bytes);
  // The header takes 8 bytes, with the first directory's offset in bytes 4 to 7.
  if (!block || block->size() < 8) return tags;
  const bool little = block->starts_with(kTiffLittle);
  // A block found inside a container has not been checked for a TIFF mark yet.
  if (!little && !block->starts_with(kTiffBig)) return tags;
  const Tiff tiff(*block, little);
  Reader reader(tiff);
  const std::uint32_t next = reader.readIfd(tiff.u32(4), ExifGroup::image, tags);
  reader.readPending(tags);
  // Read after the queue is empty, so that the thumbnail tags come last.
  if (next != 0) reader.readIfd(next, ExifGroup::thumbnail, tags);
  return tags;
}

ExifTags readExifTags(std::string_view bytes) {
  ExifTags map;
  // emplace leaves an existing key alone, which makes the first tag win.
  for (auto& tag : readExifTagList(bytes)) map.emplace(std::move(tag.key), std::move(tag.text));
  return map;
}

std::optional<std::string> exifTagText(const ExifTags& tags, std::string_view key) {
  const auto it = tags.find(std::string(key));
  if (it == tags.end()) return std::nullopt;
  const std::string_view text = trimWhiteSpace(it->second);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace lumarex::metadata
