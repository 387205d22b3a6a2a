#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

// The place list file: a little-endian header of 24 bytes, a directory of 14
// sections (offset and length, 32 bits each) ending at byte 136, then the
// sections as columns of fixed width. Places are stored sorted by their cell
// of one degree by one degree.
namespace lumarex {

inline constexpr std::array<char, 4> kGazetteerMagic{'L', 'X', 'G', 'Z'};
inline constexpr std::uint16_t kGazetteerVersion = 1;
inline constexpr std::uint16_t kGazetteerSectionCount = 14;
inline constexpr int kGazetteerRows = 180;
inline constexpr int kGazetteerColumns = 360;
inline constexpr std::uint32_t kGazetteerCellCount = 64800;
inline constexpr std::size_t kGazetteerHeaderBytes = 24;
// Header and directory: 24 + 14 · 8.
inline constexpr std::size_t kGazetteerDirectoryEnd = 136;
inline constexpr std::size_t kGazetteerSectionAlignment = 8;
// A place's region index when it has none (so at most 65535 regions).
inline constexpr std::uint16_t kGazetteerNoRegion = 0xFFFF;
// Offsets inside a cell count 1/65535 of a degree.
inline constexpr double kGazetteerOffsetUnits = 65535.0;
// Name lengths are one byte.
inline constexpr std::size_t kGazetteerMaxNameBytes = 255;
// The list under the application's asset folder.
inline constexpr std::string_view kGazetteerAssetPath = "geo/gazetteer_v1.bin";

// The sections in directory order; the value is the directory index.
enum class GazetteerSection : std::uint8_t {
  cellStart,
  latOffset,
  lonOffset,
  nameStart,
  nameLength,
  regionIndex,
  populationLog,
  regionCountry,
  regionNameStart,
  regionNameLength,
  countryCodes,
  countryNameStart,
  countryNameLength,
  names,
};

// "cellStart", "latOffset", …: the names the load errors use.
std::string_view gazetteerSectionName(GazetteerSection section);

// The byte length a section must have for P places, R regions and C
// countries (64 bits: no count near 2^32 can wrap); none for `names`, which
// may have any length.
std::optional<std::uint64_t> gazetteerSectionBytes(GazetteerSection section, std::uint64_t places,
                                                   std::uint64_t regions, std::uint64_t countries);

// floor(latitude) + 90, clamped to 0..179 (not a number gives 0).
int gazetteerLatRow(double latitude);
// (floor(longitude) + 180) modulo 360, always 0..359 (not a number gives 0).
int gazetteerLonCol(double longitude);
// Any finite longitude into [-180, 180).
double gazetteerNormaliseLongitude(double longitude);

// Little-endian loads and stores; the file's columns need not be aligned.
inline std::uint16_t gazetteerLoad16(const unsigned char* at) {
  std::array<unsigned char, 2> b;
  std::memcpy(b.data(), at, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t gazetteerLoad32(const unsigned char* at) {
  std::array<unsigned char, 4> b;
  std::memcpy(b.data(), at, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
inline void gazetteerStore16(unsigned char* at, std::uint16_t value) {
  const std::array<unsigned char, 2> b{static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  std::memcpy(at, b.data(), 2);
}
inline void gazetteerStore32(unsigned char* at, std::uint32_t value) {
  const std::array<unsigned char, 4> b{static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                       static_cast<unsigned char>(value >> 16),
                                       static_cast<unsigned char>(value >> 24)};
  std::memcpy(at, b.data(), 4);
}

}  // namespace lumarex
