/*
 * Builds the JSON record of one conversion from its finished result, the described input tables
 * and the written list. conversionManifest gathers everything into one ordered object and leaves
 * the rule sentences to rules() and the per-fault tables to faults(). Nothing is counted or
 * converted here: the numbers come from the conversion's counters and list sizes, so it must be
 * called after the conversion is complete. The SHA-256 helper serves callers that need digests of
 * inputs and output for the same record.
 */
#include "gazetteer/convert/conversion_manifest.hpp"

#include <glib.h>

#include <memory>

namespace lumarex {

namespace {

// The feature codes and the converter's own country names come from the constants the conversion
// itself uses, so those parts follow any change to them. The other sentences are fixed text and
// must be edited by hand when the conversion changes.
nlohmann::ordered_json rules() {
  std::string leftOut;
  // The separator is added only once the string has content, so codes "A" and "B" would read "A,
  // B" with no comma at either end.
  for (const auto code : kGeoNamesLeftOutFeatureCodes) leftOut += (leftOut.empty() ? "" : ", ") + std::string(code);
  std::string ownNames;
  for (const auto& [code, name] : kGeoNamesOnlyCountries) {
    ownNames += (ownNames.empty() ? "" : ", ") + std::string(code) + " \u2192 \"" + std::string(name) + "\"";
  }
  return nlohmann::ordered_json::array({
      "A cities row must have 19 tab-separated columns, a whole-number id and population, a latitude within "
      "\u00b190 and a longitude within \u00b1180, a name that is non-empty UTF-8 and a country code of two "
      "capital letters or none; any other row is refused, counted and never used.",
      "Places kept: feature class P, except the feature codes " + leftOut + ".",
      "A place's name is GeoNames' \"name\" column as it stands; nothing is renamed and no place is added.",
      "Population class: clamp(round(24 \u00b7 log10(population)), 1, 255) for a population of at least 1, "
      "else 0.",
      "A place's region is its country's admin-1 region named by the regions table (\"CC.A1\"); a place without "
      "an admin-1 code, or with one the regions table does not know, gets one region of its country without a "
      "name, so it keeps its country. A place without a country code has no region.",
      "Regions are the ones the kept places use, ordered by country code and then admin-1 code (the region "
      "without a name first); region indices reach at most 65534 (65535 marks a place without one), else "
      "nothing is written.",
      "Countries are the ones of the regions, ordered by code, named by the countries table (the common name "
      "when it has one, else the name); codes only GeoNames uses are named by the converter: " +
          ownNames + "; others have no name.",
      "Names longer than 255 bytes are cut at the last whole character within 255 bytes.",
      "Places are written sorted by cell of one degree, then by population class from the largest, then by "
      "GeoNames id; the same inputs give the same bytes.",
  });
}

// Writes a key for each fault, zeros included, so a reader can tell "none found" from "not
// checked". The index is cast to the enum, so the enum's values must run from 0 without gaps.
nlohmann::ordered_json faults(const GeoNamesCounts& counts, GeoNamesTable table) {
  nlohmann::ordered_json byFault = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < kGeoNamesRowFaults; ++i) {
    byFault[std::string(geoNamesRowFaultKey(static_cast<GeoNamesRowFault>(i)))] =
        counts.refused[static_cast<std::size_t>(table)][i];
  }
  return byFault;
}

}  // namespace

// Keys appear in the order they are assigned, because ordered_json keeps insertion order. Moving a
// block here changes the layout of the written manifest.
nlohmann::ordered_json conversionManifest(const GeoNamesConversion& conversion,
                                          const std::vector<ConversionSource>& sources, const ConvertedList& output) {
  const GeoNamesCounts& counts = conversion.counts;
  nlohmann::ordered_json manifest;
  manifest["format"] = "LXGZ 1";
  // The three sizes are taken from the list that was written, not from the counters, so they
  // describe the output itself.
  manifest["output"] = {{"file", output.file},
                        {"sha256", output.sha256},
                        {"bytes", output.bytes},
                        {"places", conversion.list.places.size()},
                        {"regions", conversion.list.regions.size()},
                        {"countries", conversion.list.countries.size()}};
  nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
  for (const auto& source : sources) {
    // The digest kind is used as the key: a source given as "sha256=..." gets a "sha256" entry,
    // one given as "integrity=..." an "integrity" entry. That digest is the one stated by the
    // caller, while "fileSha256" belongs to the file named beside it.
    inputs.push_back({{"table", std::string(geoNamesTableKey(source.table))},
                      {"package", source.package},
                      {"version", source.version},
                      {source.digestKind, source.digest},
                      {"file", source.file},
                      {"fileSha256", source.fileSha256}});
  }
  manifest["inputs"] = std::move(inputs);
  manifest["rules"] = rules();
  nlohmann::ordered_json leftOut = nlohmann::ordered_json::object();
  // These are the codes counted while rows were dropped, each with its number of rows.
  for (const auto& [code, n] : counts.featureCodesLeftOut) leftOut[code] = n;
  nlohmann::ordered_json refused = nlohmann::ordered_json::object();
  for (const auto table : {GeoNamesTable::cities, GeoNamesTable::regions, GeoNamesTable::countries}) {
    refused[std::string(geoNamesTableKey(table))] = faults(counts, table);
  }
  // "refusedRows" holds the sums of the "refused" tables. Two cities rows with a wrong column
  // count and one with a bad name show as 3 in the first, and as 2 and 1 in the second.
  manifest["counts"] = {{"cityRows", counts.cityRows},
                        {"placesKept", counts.placesKept},
                        {"otherFeatureClass", counts.otherFeatureClass},
                        {"featureCodesLeftOut", std::move(leftOut)},
                        {"refusedRows",
                         {{"cities", counts.refusedRows(GeoNamesTable::cities)},
                          {"regions", counts.refusedRows(GeoNamesTable::regions)},
                          {"countries", counts.refusedRows(GeoNamesTable::countries)}}},
                        {"refused", std::move(refused)},
                        {"placesWithoutAdmin1", counts.placesWithoutAdmin1},
                        {"unknownAdmin1Codes", counts.unknownAdmin1Codes},
                        {"placesWithUnknownAdmin1", counts.placesWithUnknownAdmin1},
                        {"placesWithoutCountry", counts.placesWithoutCountry},
                        {"regionsAddedWithoutName", counts.regionsAddedWithoutName},
                        {"countriesNamedByConverter", counts.countriesNamedByConverter},
                        {"countriesWithoutName", counts.countriesWithoutName},
                        {"namesCut", counts.namesCut}};
  return manifest;
}

std::string sha256Hex(std::string_view bytes) {
  // GLib returns a newly allocated string that must be released with g_free. The unique_ptr does
  // that after the return value has been copied out.
  const std::unique_ptr<gchar, decltype(&g_free)> hex(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()),
      &g_free);
  return hex.get();
}

}  // namespace lumarex
