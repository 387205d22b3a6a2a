#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gazetteer/gazetteer_writer.hpp"

// Turns GeoNames tables into the place list's input. The tables, as text:
//
// - cities: GeoNames' own layout, one place a line, 19 columns separated by
//   tabs (id, name, ASCII name, other names, latitude, longitude, feature
//   class, feature code, country code, other country codes, admin-1 code,
//   admin-2 to admin-4 codes, population, elevation, terrain, time zone,
//   date of change);
// - regions: "CC.A1<TAB>name", one admin-1 region a line;
// - countries: "CC<TAB>name", one country a line.
//
// Nothing is renamed and no place is made up: a place keeps the GeoNames
// name as it stands, and every choice made is counted so the manifest can
// say what happened.
namespace lumarex {

enum class GeoNamesTable : std::uint8_t { cities, regions, countries };

// Why a row was refused. A refused row is counted and never used.
enum class GeoNamesRowFault : std::uint8_t {
  columnCount,  // not the table's number of columns
  number,       // an id, coordinate or population that does not parse
  position,     // a latitude beyond ±90 or a longitude beyond ±180
  name,         // a name that is empty or not UTF-8
  code,         // a country or region code of the wrong form, or one met before
};
inline constexpr std::size_t kGeoNamesRowFaults = 5;

// "columnCount", "number", …: the manifest's keys.
std::string_view geoNamesRowFaultKey(GeoNamesRowFault fault);
std::string_view geoNamesTableKey(GeoNamesTable table);

struct GeoNamesRefusal {
  GeoNamesTable table = GeoNamesTable::cities;
  std::size_t line = 0;  // from 1
  GeoNamesRowFault fault = GeoNamesRowFault::columnCount;
  bool operator==(const GeoNamesRefusal&) const = default;
};

struct GeoNamesCounts {
  std::uint64_t cityRows = 0;
  std::uint64_t placesKept = 0;
  // Rows of another feature class than P.
  std::uint64_t otherFeatureClass = 0;
  // Rows of class P whose feature code is left out, by code.
  std::map<std::string, std::uint64_t> featureCodesLeftOut;
  // Refused rows of each table, by fault.
  std::array<std::array<std::uint64_t, kGeoNamesRowFaults>, 3> refused{};
  // Kept places without an admin-1 code, and with one the regions table
  // does not know (distinct codes and places): each gets its country's
  // region without a name.
  std::uint64_t placesWithoutAdmin1 = 0;
  std::uint64_t unknownAdmin1Codes = 0;
  std::uint64_t placesWithUnknownAdmin1 = 0;
  // Kept places without a country code: no region and no country.
  std::uint64_t placesWithoutCountry = 0;
  // Regions without a GeoNames name added so that their places keep their
  // country.
  std::uint64_t regionsAddedWithoutName = 0;
  // Countries the countries table does not name: named from the converter's
  // own short table, or left without a name.
  std::uint64_t countriesNamedByConverter = 0;
  std::uint64_t countriesWithoutName = 0;
  // Names longer than the format's 255 bytes, cut at a character.
  std::uint64_t namesCut = 0;
  bool operator==(const GeoNamesCounts&) const = default;

  std::uint64_t refusedRows(GeoNamesTable table) const;
};

struct GeoNamesConversion {
  GazetteerWriterInput list;
  GeoNamesCounts counts;
  std::vector<GeoNamesRefusal> refusals;  // in table order, then line order
};

// Kept: feature class P, except these codes (sections of places, historical,
// abandoned and destroyed places).
inline constexpr std::array<std::string_view, 4> kGeoNamesLeftOutFeatureCodes{"PPLX", "PPLH", "PPLQ", "PPLW"};

// Names of countries that the countries table may lack because only
// GeoNames gives them a code.
inline constexpr std::array<std::array<std::string_view, 2>, 1> kGeoNamesOnlyCountries{{{"XK", "Kosovo"}}};

// The population class: clamp(round(24 · log10(population)), 1, 255) for a
// population of at least 1, else 0 (unknown).
std::uint8_t populationClass(std::uint64_t population);

// The place list's input from the three tables. Regions are those the kept
// places use, ordered by country and admin-1 code (the nameless region of
// a country first); countries are those of the regions, ordered by code.
// The same tables give the same input.
GeoNamesConversion convertGeoNames(std::string_view cities, std::string_view regions, std::string_view countries);

}  // namespace lumarex
