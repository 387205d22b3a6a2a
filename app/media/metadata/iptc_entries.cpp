/*
 * Gathers the text values of IPTC data sets from a JPEG and returns them joined under readable
 * labels. readIptcEntries hands each APP13 payload to readResourceBlocks, which passes the blocks
 * with id 0x0404 on to readDataSets, where values are decoded and filed. One Gathered map serves
 * the whole walk and is joined only at the end, so a value repeated in a later segment is still
 * dropped.
 */
#include "media/metadata/iptc_entries.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/trim_white_space.hpp"
#include "media/metadata/jpeg_segments.hpp"
#include "media/metadata/metadata_text.hpp"

namespace lumarex::metadata {
namespace {

struct Label {
  int record;
  int dataSet;
  const char* text;
};

constexpr Label kLabels[] = {
    {1, 90, "Envelope Character Set"},
    {2, 5, "Object Name"},
    {2, 7, "Edit Status"},
    {2, 10, "Urgency"},
    {2, 12, "Subject Reference"},
    {2, 15, "Category"},
    {2, 20, "Supplemental Categories"},
    {2, 25, "Keywords"},
    {2, 40, "Special Instructions"},
    {2, 55, "Date Created"},
    {2, 60, "Time Created"},
    {2, 80, "By-line"},
    {2, 85, "By-line Title"},
    {2, 90, "City"},
    {2, 92, "Sub-location"},
    {2, 95, "Province/State"},
    {2, 101, "Country"},
    {2, 103, "Original Transmission Reference"},
    {2, 105, "Headline"},
    {2, 110, "Credit"},
    {2, 115, "Source"},
    {2, 116, "Copyright Notice"},
    {2, 120, "Caption/Abstract"},
    {2, 122, "Writer/Editor"},
};

// No bounds check here or in be16 and be32: the caller must first make sure the bytes exist. The
// cast keeps bytes from 0x80 up from turning negative.
std::uint8_t at(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]);
}
std::uint32_t be16(std::string_view bytes, std::size_t offset) {
  return (at(bytes, offset) << 8) | at(bytes, offset + 1);
}
std::uint32_t be32(std::string_view bytes, std::size_t offset) {
  return (be16(bytes, offset) << 16) | be16(bytes, offset + 2);
}

// A Latin-1 byte is its own code point, so one from 0x80 up becomes two UTF-8 bytes: 0xE9 gives
// 0xC3 0xA9.
std::string latin1ToUtf8(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

// g_utf8_make_valid puts U+FFFD in place of invalid bytes, so finding one without a UTF-8 marker
// means the original bytes are read again as Latin-1. With the marker the replacements stay.
std::string decodeValue(std::string_view value, bool utf8) {
  gchar* valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
  std::string text = valid;
  g_free(valid);
  if (!utf8 && text.find("\xEF\xBF\xBD") != std::string::npos) text = latin1ToUtf8(value);
  return text;
}

// Values gathered under their labels, each distinct value once.
using Gathered = std::map<std::string, std::vector<std::string>>;

void readDataSets(std::string_view data, Gathered& gathered) {
  bool utf8 = false;
  std::size_t offset = 0;
  // The offset never passes the end, so the unsigned subtraction can't wrap. Five bytes are the
  // tag marker, record, data set and 16-bit length.
  while (data.size() - offset >= 5) {
    if (at(data, offset) != 0x1C) {
      ++offset;
      continue;
    }
    const int record = at(data, offset + 1);
    const int dataSet = at(data, offset + 2);
    std::uint64_t length = be16(data, offset + 3);
    offset += 5;
    // With the top bit set, the low 15 bits count the length bytes that follow: 0x8004 then 00 01
    // 00 00 gives 65536. More than 8 would not fit in 64 bits.
    if (length & 0x8000) {
      const std::size_t count = length & 0x7FFF;
      if (count > 8 || data.size() - offset < count) return;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = (length << 8) | at(data, offset + i);
      offset += count;
    }
    if (data.size() - offset < length) return;
    const std::string_view value = data.substr(offset, length);
    offset += length;
    // Applies from this data set on and only within this block; values before it have already been
    // decoded without it.
    if (record == 1 && dataSet == 90 && value == "\x1B\x25\x47") utf8 = true;
    const std::string text(trimWhiteSpace(decodeValue(value, utf8)));
    if (text.empty()) continue;
    auto& values = gathered[iptcLabel(record, dataSet)];
    if (std::find(values.begin(), values.end(), text) == values.end()) values.push_back(text);
  }
}

void readResourceBlocks(std::string_view payload, Gathered& gathered) {
  static constexpr std::string_view kSignature("Photoshop 3.0\0", 14);
  if (payload.size() < 15 || payload.substr(0, 14) != kSignature) return;
  std::size_t offset = 14;
  // The shortest block header: signature 4, id 2, empty name 2, size 4.
  while (payload.size() - offset >= 12) {
    if (payload.substr(offset, 4) != "8BIM") return;
    const std::uint32_t id = be16(payload, offset + 4);
    offset += 6;
    const std::size_t nameLength = at(payload, offset);
    // The length byte and the name together take an even count of bytes.
    std::size_t nameField = 1 + nameLength;
    // An empty name takes 2 bytes, one of four letters 6.
    if (nameField % 2 != 0) ++nameField;
    // Checked again because the loop condition only allowed for an empty name.
    if (payload.size() - offset < nameField + 4) return;
    offset += nameField;
    const std::uint64_t size = be32(payload, offset);
    offset += 4;
    if (payload.size() - offset < size) return;
    const std::string_view data = payload.substr(offset, size);
    offset += size;
    // Data of odd size is followed by a pad byte. The last block may lack it, and the clamp keeps
    // the offset within the payload for the loop's subtraction.
    if (size % 2 != 0) offset = std::min(payload.size(), offset + 1);
    if (id == 0x0404) readDataSets(data, gathered);
  }
}

}  // namespace

std::string iptcLabel(int record, int dataSet) {
  for (const auto& label : kLabels) {
    if (label.record == record && label.dataSet == dataSet) return label.text;
  }
  return "Record " + std::to_string(record) + ":" + std::to_string(dataSet);
}

std::map<std::string, std::string> readIptcEntries(std::string_view bytes) {
  Gathered gathered;
  forEachJpegSegment(bytes, [&gathered](const JpegSegment& segment) {
    if (segment.marker == 0xED) readResourceBlocks(segment.payload, gathered);
    return true;
  });
  std::map<std::string, std::string> entries;
  for (const auto& [label, values] : gathered) {
    std::string joined;
    for (const auto& value : values) joined += (joined.empty() ? "" : ", ") + value;
    entries[label] = joined;
  }
  return entries;
}

}  // namespace lumarex::metadata
