#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/intelligence/gazetteer_format.hpp"

// Writes place lists, for the converter and for tests; the app only reads
// them.
namespace lumarex {

struct GazetteerWriterCountry {
  std::string code;  // up to two ASCII letters
  std::string name;
  bool operator==(const GazetteerWriterCountry&) const = default;
};

struct GazetteerWriterRegion {
  std::string name;
  std::uint16_t country = 0;  // index into the countries
  bool operator==(const GazetteerWriterRegion&) const = default;
};

struct GazetteerWriterPlace {
  // Orders places of one cell and class; the caller's own key (a GeoNames id).
  std::uint64_t id = 0;
  double latitude = 0;
  double longitude = 0;
  std::string name;
  std::uint16_t region = kGazetteerNoRegion;  // index into the regions
  std::uint8_t populationLog = 0;
  bool operator==(const GazetteerWriterPlace&) const = default;
};

struct GazetteerWriterInput {
  std::vector<GazetteerWriterCountry> countries;
  std::vector<GazetteerWriterRegion> regions;
  std::vector<GazetteerWriterPlace> places;
};

// The list's bytes: places sorted by cell, then by population class from the
// largest, then by id; offsets in a cell as round(fraction · 65535) within
// 0..65535; names longer than 255 bytes cut at a character boundary;
// sections aligned to 8 bytes. The same input gives the same bytes. Throws
// std::invalid_argument for a position that is not finite, a latitude
// outside [-90, 90], a region or country index the input does not have,
// more than 65535 regions, a country code of more than two bytes or a file
// past 4 GiB.
std::string writeGazetteer(const GazetteerWriterInput& input);

// The longest start of `name` of at most `maxBytes` bytes that does not end
// inside a UTF-8 character.
std::string cutAtCharacter(const std::string& name, std::size_t maxBytes);

}  // namespace lumarex
