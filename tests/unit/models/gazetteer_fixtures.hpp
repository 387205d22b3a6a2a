#pragma once

#include <cstdint>
#include <string>

#include "gazetteer/gazetteer_writer.hpp"
#include "models/intelligence/gazetteer_format.hpp"

// Place lists for the tests: one made byte by byte (so the reader is not only
// checked against the writer) and helpers to read and damage any list.
namespace lumarex::testing {

inline std::uint32_t read32(const std::string& bytes, std::size_t at) {
  return gazetteerLoad32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}
inline void write16(std::string& bytes, std::size_t at, std::uint16_t value) {
  gazetteerStore16(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}
inline void write32(std::string& bytes, std::size_t at, std::uint32_t value) {
  gazetteerStore32(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}

// Where a section's directory entry lies, and the section itself.
inline std::size_t directoryEntry(GazetteerSection section) {
  return 24 + 8 * static_cast<std::size_t>(section);
}
inline std::uint32_t sectionOffset(const std::string& bytes, GazetteerSection section) {
  return read32(bytes, directoryEntry(section));
}
inline std::uint32_t sectionLength(const std::string& bytes, GazetteerSection section) {
  return read32(bytes, directoryEntry(section) + 4);
}

// A list without places, regions or countries, written out by hand: the
// header, `cellStart` (64801 zeros) at 136, then every other section empty
// at the 8-aligned end of the file, 259344.
inline std::string handMadeEmptyList() {
  std::string bytes(259344, '\0');
  bytes.replace(0, 4, "LXGZ");
  write16(bytes, 4, 1);
  write16(bytes, 6, 14);
  write32(bytes, 20, 64800);
  write32(bytes, 24, 136);
  write32(bytes, 28, 259204);
  for (std::size_t i = 1; i < 14; ++i) write32(bytes, 24 + 8 * i, 259344);
  return bytes;
}

// Two countries (one with a one-letter code), two regions and three places,
// one of them without region.
inline GazetteerWriterInput smallInput() {
  GazetteerWriterInput input;
  input.countries = {{"RO", "Romania"}, {"X", ""}};
  input.regions = {{"Constanța", 0}, {"", 1}};
  input.places = {
      {1, 44.1733, 28.6383, "Constanța", 0, 90},
      {2, 44.2000, 28.6000, "Palazu Mare", 0, 40},
      {3, -33.8688, 151.2093, "Sydney", kGazetteerNoRegion, 150},
  };
  return input;
}

}  // namespace lumarex::testing
