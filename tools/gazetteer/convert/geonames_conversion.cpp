/*
 * Turns the three tab-separated tables into a place list with numbered regions and countries, plus
 * counts and refusals. Each table is cut into lines and columns, and a row that breaks a rule is
 * recorded with its line number and passed over. Region and country rows fill lookup maps; city
 * rows then become places, each with a remembered region key. Only when all cities are read are
 * the keys sorted and numbered, so the list holds just the regions and countries its places use.
 * The reading order therefore matters, and convertGeoNames fixes it.
 */
#include "gazetteer/convert/geonames_conversion.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/utf16.hpp"

namespace lumarex {

namespace {

constexpr std::size_t kCityColumns = 19;
// Zero-based positions of the columns that are used. Rows are checked for the full column count
// first, so these indexes are always in range.
enum CityColumn : std::size_t {
  kId = 0,
  kName = 1,
  kLatitude = 4,
  kLongitude = 5,
  kFeatureClass = 6,
  kFeatureCode = 7,
  kCountryCode = 8,
  kAdmin1 = 10,
  kPopulation = 14,
};

// The lines of a table; a line feed ends the last line or not.
template <typename Row>
void eachLine(std::string_view text, Row row) {
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // find gives npos when no line feed is left, and min turns that into the end of the text.
    // "a\nb" and "a\nb\n" both give two rows. An empty line in between is passed on too, which
    // keeps the line numbers true to the file.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    row(++line, text.substr(at, end - at));
    at = end + 1;
  }
}

// Keeps empty columns: "a\t\tb" gives "a", "" and "b", and an empty line gives one empty column.
// The views point into the table's text, so they are valid only as long as it is.
std::vector<std::string_view> columnsOf(std::string_view line) {
  std::vector<std::string_view> columns;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    if (tab == std::string_view::npos) break;
    columns.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  columns.push_back(line.substr(at));
  return columns;
}

// Refuses empty text, signs and spaces. A number beyond 64 bits, such as 18446744073709551616, is
// refused by from_chars instead of wrapping.
std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> decimal(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used, so "1.5x" is refused. from_chars also reads "nan" and "inf";
  // without the isfinite test a NaN would pass the range check on positions, because comparing it
  // with 90 is false.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool isCountryCode(std::string_view code) {
  return code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool isName(std::string_view name) {
  return !name.empty() && utf16::isValidUtf8(name);
}

// A region of the list: its country and admin-1 code ("" for the region
// without a name that holds a country's places of no known region).
using RegionKey = std::pair<std::string, std::string>;

// Holds the state between the reading steps. readRegions must run before readCities, which looks
// up region codes, and index runs once at the end, as it adds to the lists.
class Conversion {
 public:
  explicit Conversion(GeoNamesConversion& out) : out_(out) {}

  void readRegions(std::string_view text) {
    eachLine(text, [&](std::size_t line, std::string_view row) {
      const auto columns = columnsOf(row);
      if (columns.size() != 2) return refuse(GeoNamesTable::regions, line, GeoNamesRowFault::columnCount);
      const std::string_view code = columns[0];
      // The shortest code is like "FR.1": two capitals, a dot and at least one more character. The
      // length test comes first so that the later ones stay within the text. A repeated code is
      // refused, so the first row wins.
      if (code.size() < 4 || !isCountryCode(code.substr(0, 2)) || code[2] != '.' || regions_.contains(code)) {
        return refuse(GeoNamesTable::regions, line, GeoNamesRowFault::code);
      }
      // Unlike a city name, a region name may be empty; it only has to be valid UTF-8.
      if (!utf16::isValidUtf8(columns[1])) return refuse(GeoNamesTable::regions, line, GeoNamesRowFault::name);
      regions_.emplace(code, columns[1]);
    });
  }

  void readCountries(std::string_view text) {
    eachLine(text, [&](std::size_t line, std::string_view row) {
      const auto columns = columnsOf(row);
      if (columns.size() != 2) return refuse(GeoNamesTable::countries, line, GeoNamesRowFault::columnCount);
      if (!isCountryCode(columns[0]) || countries_.contains(columns[0])) {
        return refuse(GeoNamesTable::countries, line, GeoNamesRowFault::code);
      }
      if (!utf16::isValidUtf8(columns[1])) return refuse(GeoNamesTable::countries, line, GeoNamesRowFault::name);
      countries_.emplace(columns[0], columns[1]);
    });
  }

  void readCities(std::string_view text) {
    eachLine(text, [&](std::size_t line, std::string_view row) {
      // Counted before any check, so each row ends in exactly one group: refused, another feature
      // class, a left-out feature code or kept.
      ++counts().cityRows;
      const auto columns = columnsOf(row);
      if (columns.size() != kCityColumns) return refuse(GeoNamesTable::cities, line, GeoNamesRowFault::columnCount);
      const auto id = wholeNumber(columns[kId]);
      const auto latitude = decimal(columns[kLatitude]);
      const auto longitude = decimal(columns[kLongitude]);
      const auto population = wholeNumber(columns[kPopulation]);
      // Only the first fault of a row is recorded. These checks come before the feature filters,
      // so a broken row counts as refused even if its class would have been left out anyway.
      if (!id || !latitude || !longitude || !population) {
        return refuse(GeoNamesTable::cities, line, GeoNamesRowFault::number);
      }
      if (std::abs(*latitude) > 90 || std::abs(*longitude) > 180) {
        return refuse(GeoNamesTable::cities, line, GeoNamesRowFault::position);
      }
      if (!isName(columns[kName])) return refuse(GeoNamesTable::cities, line, GeoNamesRowFault::name);
      const std::string_view country = columns[kCountryCode];
      if (!country.empty() && !isCountryCode(country)) {
        return refuse(GeoNamesTable::cities, line, GeoNamesRowFault::code);
      }
      if (columns[kFeatureClass] != "P") {
        ++counts().otherFeatureClass;
        return;
      }
      const std::string_view code = columns[kFeatureCode];
      if (std::find(kGeoNamesLeftOutFeatureCodes.begin(), kGeoNamesLeftOutFeatureCodes.end(), code) !=
          kGeoNamesLeftOutFeatureCodes.end()) {
        ++counts().featureCodesLeftOut[std::string(code)];
        return;
      }
      ++counts().placesKept;
      GazetteerWriterPlace place;
      place.id = *id;
      place.latitude = *latitude;
      place.longitude = *longitude;
      place.name = std::string(columns[kName]);
      place.populationLog = populationClass(*population);
      // Only the count is made here; the full name goes into the list.
      if (place.name.size() > kGazetteerMaxNameBytes) ++counts().namesCut;
      out_.list.places.push_back(std::move(place));
      // Adds one entry for each place added above, even for a place without a region. index relies
      // on both vectors having the same positions.
      placeRegions_.push_back(regionOf(country, columns[kAdmin1]));
    });
  }

  // Numbers the regions the places use and the countries of those regions.
  void index() {
    // The map sorts by country and then by admin-1 code, and an empty code sorts first, so a
    // country's nameless region precedes its named ones. The zeros are placeholders until the
    // numbering below.
    std::map<RegionKey, std::uint16_t> regionIndexes;
    std::set<std::string> countryCodes;
    for (const auto& key : placeRegions_) {
      if (!key) continue;
      regionIndexes.emplace(*key, 0);
      countryCodes.insert(key->first);
    }
    // Checked before the numbers are narrowed to 16 bits. At the largest allowed count the last
    // index is still one below the mark for "no region".
    if (regionIndexes.size() > kGazetteerNoRegion) throw std::invalid_argument("more than 65535 regions");
    std::map<std::string, std::uint16_t> countryIndexes;
    for (const auto& code : countryCodes) {
      // The index is the list's size before the country is added, so it equals its position. Codes
      // are two capitals, at most 26 × 26 = 676, which fits 16 bits.
      countryIndexes.emplace(code, static_cast<std::uint16_t>(out_.list.countries.size()));
      out_.list.countries.push_back({code, countryName(code)});
    }
    for (auto& [key, index] : regionIndexes) {
      index = static_cast<std::uint16_t>(out_.list.regions.size());
      std::string name;
      if (key.second.empty()) {
        ++counts().regionsAddedWithoutName;
      } else {
        // Joins the key back into the table's form, "FR" and "11" to "FR.11". The lookup can't
        // miss, because regionOf makes a key with an admin-1 code only after finding it in this
        // map.
        name = regions_.at(key.first + "." + key.second);
        if (name.size() > kGazetteerMaxNameBytes) ++counts().namesCut;
      }
      out_.list.regions.push_back({std::move(name), countryIndexes.at(key.first)});
    }
    for (std::size_t i = 0; i < placeRegions_.size(); ++i) {
      // Places without a country are skipped and keep the region value they were created with.
      if (placeRegions_[i]) out_.list.places[i].region = regionIndexes.at(*placeRegions_[i]);
    }
    counts().unknownAdmin1Codes = unknownAdmin1_.size();
  }

 private:
  GeoNamesCounts& counts() { return out_.counts; }

  void refuse(GeoNamesTable table, std::size_t line, GeoNamesRowFault fault) {
    ++counts().refused[static_cast<std::size_t>(table)][static_cast<std::size_t>(fault)];
    out_.refusals.push_back({table, line, fault});
  }

  // Picks the region key of a kept place. With "FR.11" known, ("FR", "11") keeps both parts, while
  // ("FR", "") and an unknown ("FR", "99") both give the nameless region of FR. Without a country
  // there is no key at all, whatever the admin-1 code says.
  std::optional<RegionKey> regionOf(std::string_view country, std::string_view admin1) {
    if (country.empty()) {
      ++counts().placesWithoutCountry;
      return std::nullopt;
    }
    if (admin1.empty()) {
      ++counts().placesWithoutAdmin1;
      return RegionKey{country, ""};
    }
    std::string code = std::string(country) + "." + std::string(admin1);
    if (!regions_.contains(code)) {
      ++counts().placesWithUnknownAdmin1;
      // The set keeps each unknown code once, while the counter above counts places: five places
      // with the code "FR.99" add 5 there and 1 here.
      unknownAdmin1_.insert(std::move(code));
      return RegionKey{country, ""};
    }
    return RegionKey{country, admin1};
  }

  // The countries table goes before the converter's own names. index calls this once per country,
  // so the counters count countries, not places.
  std::string countryName(const std::string& code) {
    if (const auto named = countries_.find(code); named != countries_.end()) {
      if (named->second.size() > kGazetteerMaxNameBytes) ++counts().namesCut;
      return named->second;
    }
    for (const auto& [own, name] : kGeoNamesOnlyCountries) {
      if (own == code) {
        ++counts().countriesNamedByConverter;
        return std::string(name);
      }
    }
    ++counts().countriesWithoutName;
    return "";
  }

  GeoNamesConversion& out_;
  // std::less<> lets the maps be searched with a string_view without building a string for each
  // row.
  std::map<std::string, std::string, std::less<>> regions_;
  std::map<std::string, std::string, std::less<>> countries_;
  std::vector<std::optional<RegionKey>> placeRegions_;
  std::set<std::string> unknownAdmin1_;
};

}  // namespace

std::string_view geoNamesRowFaultKey(GeoNamesRowFault fault) {
  switch (fault) {
    case GeoNamesRowFault::columnCount:
      return "columnCount";
    case GeoNamesRowFault::number:
      return "number";
    case GeoNamesRowFault::position:
      return "position";
    case GeoNamesRowFault::name:
      return "name";
    case GeoNamesRowFault::code:
      return "code";
  }
  return "";
}

// These keys are also the option names and --source table names on the command line, so changing
// one changes how the tool is called.
std::string_view geoNamesTableKey(GeoNamesTable table) {
  switch (table) {
    case GeoNamesTable::cities:
      return "cities";
    case GeoNamesTable::regions:
      return "regions";
    case GeoNamesTable::countries:
      return "countries";
  }
  return "";
}

std::uint64_t GeoNamesCounts::refusedRows(GeoNamesTable table) const {
  const auto& byFault = refused[static_cast<std::size_t>(table)];
  std::uint64_t sum = 0;
  for (const auto n : byFault) sum += n;
  return sum;
}

// A logarithmic scale in one byte: 1000 gives 24 × 3 = 72 and 5000 gives 88.8, rounded to 89. A
// population of 1 gives 0 and is raised to 1, which leaves 0 for places with no population. Very
// large numbers stop at 255, so the cast can't overflow.
std::uint8_t populationClass(std::uint64_t population) {
  if (population < 1) return 0;
  const double steps = std::round(24.0 * std::log10(static_cast<double>(population)));
  return static_cast<std::uint8_t>(std::clamp(steps, 1.0, 255.0));
}

GeoNamesConversion convertGeoNames(std::string_view cities, std::string_view regions, std::string_view countries) {
  GeoNamesConversion out;
  Conversion conversion(out);
  conversion.readRegions(regions);
  conversion.readCountries(countries);
  conversion.readCities(cities);
  conversion.index();
  // Refusals were gathered in reading order, regions before cities. Sorting by table alone is
  // enough: the stable sort keeps each table's lines in ascending order.
  std::stable_sort(out.refusals.begin(), out.refusals.end(),
                   [](const GeoNamesRefusal& a, const GeoNamesRefusal& b) { return a.table < b.table; });
  return out;
}

}  // namespace lumarex
