#pragma once

#include <initializer_list>
#include <string>

// JPEG bytes with IPTC data sets in a Photoshop APP13 segment.
namespace lumarex::testing_iptc {

inline std::string be16(std::size_t value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string dataSet(int record, int number, const std::string& value) {
  return std::string("\x1C") + static_cast<char>(record) + static_cast<char>(number) + be16(value.size()) + value;
}

// The APP13 segment holding `sets` in one 0x0404 resource block.
inline std::string iptcSegment(std::initializer_list<std::string> sets) {
  std::string data;
  for (const auto& set : sets) data += set;
  std::string block = std::string("8BIM\x04\x04\x00\x00", 8) + be16(0) + be16(data.size()) + data;
  if (data.size() % 2 != 0) block += '\0';
  const std::string payload = std::string("Photoshop 3.0\0", 14) + block;
  return "\xFF\xED" + be16(payload.size() + 2) + payload;
}

// `head` (a JPEG) with the segment right after its start marker; by default
// a bare JPEG that ends at its scan.
inline std::string jpegWithIptc(std::initializer_list<std::string> sets, const std::string& head = "") {
  if (head.empty()) return "\xFF\xD8" + iptcSegment(sets) + std::string("\xFF\xDA\x00\x02", 4);
  return head.substr(0, 2) + iptcSegment(sets) + head.substr(2);
}

}  // namespace lumarex::testing_iptc
