#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "gazetteer/convert/geonames_conversion.hpp"

// The manifest written beside a converted place list: where each table came
// from, every rule the conversion follows, what it counted and the list it
// wrote, so that anyone can check the shipped list against its sources.
namespace lumarex {

struct ConversionSource {
  GeoNamesTable table = GeoNamesTable::cities;
  std::string package;  // the package that carried the data
  std::string version;
  std::string digestKind;  // "integrity" (a package registry's) or "sha256"
  std::string digest;
  std::string file;        // the file the converter read, by its name
  std::string fileSha256;  // of those bytes
  bool operator==(const ConversionSource&) const = default;
};

struct ConvertedList {
  std::string file;  // by its name
  std::string sha256;
  std::size_t bytes = 0;
  bool operator==(const ConvertedList&) const = default;
};

// The manifest as JSON, keys in a fixed order: "format", "output" (file,
// "sha256", "bytes", "places", "regions", "countries"), "inputs", "rules",
// "counts".
nlohmann::ordered_json conversionManifest(const GeoNamesConversion& conversion,
                                          const std::vector<ConversionSource>& sources, const ConvertedList& output);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

}  // namespace lumarex
