/*
 * Fixes the layout of the place list's columns and maps coordinates onto its grid of one-degree
 * cells. A section's name and its byte length both come from a switch over the same enumeration,
 * so a new section needs a case in each. The row and column functions accept any double and answer
 * an index inside the grid. Nothing here keeps state, so calls may come in any order.
 */
#include "models/intelligence/gazetteer_format.hpp"

#include <cmath>

namespace lumarex {

std::string_view gazetteerSectionName(GazetteerSection section) {
  switch (section) {
    case GazetteerSection::cellStart:
      return "cellStart";
    case GazetteerSection::latOffset:
      return "latOffset";
    case GazetteerSection::lonOffset:
      return "lonOffset";
    case GazetteerSection::nameStart:
      return "nameStart";
    case GazetteerSection::nameLength:
      return "nameLength";
    case GazetteerSection::regionIndex:
      return "regionIndex";
    case GazetteerSection::populationLog:
      return "populationLog";
    case GazetteerSection::regionCountry:
      return "regionCountry";
    case GazetteerSection::regionNameStart:
      return "regionNameStart";
    case GazetteerSection::regionNameLength:
      return "regionNameLength";
    case GazetteerSection::countryCodes:
      return "countryCodes";
    case GazetteerSection::countryNameStart:
      return "countryNameStart";
    case GazetteerSection::countryNameLength:
      return "countryNameLength";
    case GazetteerSection::names:
      return "names";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer. The views
  // returned above point at literals and never expire.
  return "";
}

std::optional<std::uint64_t> gazetteerSectionBytes(GazetteerSection section, std::uint64_t places,
                                                   std::uint64_t regions, std::uint64_t countries) {
  switch (section) {
    case GazetteerSection::cellStart:
      // One entry of 4 bytes more than there are cells: 64801 · 4 = 259204 bytes, whatever the
      // counts passed in.
      return (std::uint64_t{kGazetteerCellCount} + 1) * 4;
    case GazetteerSection::latOffset:
    case GazetteerSection::lonOffset:
    case GazetteerSection::regionIndex:
      return places * 2;
    case GazetteerSection::nameStart:
      return places * 4;
    case GazetteerSection::nameLength:
    case GazetteerSection::populationLog:
      return places;
    case GazetteerSection::regionCountry:
      return regions * 2;
    case GazetteerSection::regionNameStart:
      return regions * 4;
    case GazetteerSection::regionNameLength:
      return regions;
    case GazetteerSection::countryCodes:
      return countries * 2;
    case GazetteerSection::countryNameStart:
      return countries * 4;
    case GazetteerSection::countryNameLength:
      return countries;
    case GazetteerSection::names:
      return std::nullopt;
  }
  return std::nullopt;
}

int gazetteerLatRow(double latitude) {
  const double row = std::floor(latitude) + 90;
  if (!(row >= 0)) return 0;  // also not a number
  // Latitude 90 gives row 180 and so shares row 179 with 89.5. Both bounds are tested before the
  // cast, since casting a double outside the int range is undefined.
  if (row > kGazetteerRows - 1) return kGazetteerRows - 1;
  return static_cast<int>(row);
}

int gazetteerLonCol(double longitude) {
  double column = std::fmod(std::floor(longitude) + 180, kGazetteerColumns);
  // fmod keeps the sign of its first argument: longitude -181 gives -1, which becomes column 359.
  // Longitude 180 gives 360, hence column 0.
  if (column < 0) column += kGazetteerColumns;
  if (!(column >= 0 && column < kGazetteerColumns)) return 0;  // not a number or infinite
  return static_cast<int>(column);
}

double gazetteerNormaliseLongitude(double longitude) {
  // Subtracts whole turns: 190 gives 190 - 1 · 360 = -170, and 180 itself becomes -180.
  const double normalised = longitude - std::floor((180 + longitude) / 360) * 360;
  if (normalised >= -180 && normalised < 180) return normalised;
  // Far outside one turn the quotient loses the remainder; fmod keeps it.
  double rest = std::fmod(longitude + 180, 360);
  if (rest < 0) rest += 360;
  const double fallback = rest - 180;
  // A tiny negative rest plus 360 can round to exactly 360, which would give 180, outside the
  // half-open range. Input that is not finite also fails this comparison and yields -180.
  return fallback < 180 ? fallback : -180;
}

}  // namespace lumarex
