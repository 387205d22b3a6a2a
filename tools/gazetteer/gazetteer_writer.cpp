/*
 * Builds the bytes of a place list in memory from countries, regions and places. The input is
 * checked first, then each place gets a one-degree cell and its offsets in it, and an index order
 * is sorted so that the input itself stays untouched. Places, regions and countries are then
 * spread over columns, one section per field, with their names in one shared pool. Last the
 * sections are joined behind a header and a directory of offsets and sizes, which can be filled in
 * only once the sections have been laid out.
 */
#include "gazetteer/gazetteer_writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace lumarex {

namespace {

// Where a place lies: the grid cell as row * columns + column, and how far into it the place is,
// in units of the offset scale. The cells are kept parallel to the input places, so cells[i]
// belongs to places[i].
struct Cell {
  std::uint32_t number = 0;
  std::uint16_t latOffset = 0;
  std::uint16_t lonOffset = 0;
};

// Turns a fraction of a degree into a 16-bit step. The clamp comes before the cast, because a
// fraction that floating-point subtraction leaves just below 0 or above 1 would otherwise not fit
// the type.
std::uint16_t quantise(double fraction) {
  const double units = std::round(fraction * kGazetteerOffsetUnits);
  return static_cast<std::uint16_t>(std::clamp(units, 0.0, kGazetteerOffsetUnits));
}

// Splits a position into cell and offsets. Row 56 has its lower edge at 56 - 90 = -34, so latitude
// -33.8688 lies 0.1312 into it and is stored as round(0.1312 * 65535) = 8598.
Cell cellOf(const GazetteerWriterPlace& place) {
  // Longitude needs only to be finite, since it is normalised below; a latitude past a pole has no
  // such equivalent and is refused.
  if (!std::isfinite(place.latitude) || !std::isfinite(place.longitude) || place.latitude < -90 ||
      place.latitude > 90) {
    throw std::invalid_argument("place " + std::to_string(place.id) + " has no position on the globe");
  }
  const double longitude = gazetteerNormaliseLongitude(place.longitude);
  const int row = gazetteerLatRow(place.latitude);
  const int column = gazetteerLonCol(longitude);
  return Cell{static_cast<std::uint32_t>(row * kGazetteerColumns + column), quantise(place.latitude - (row - 90)),
              quantise(longitude - (column - 180))};
}

// The name pool: each distinct text once, in the order first met.
class NamePool {
 public:
  struct Entry {
    std::uint32_t start = 0;
    std::uint8_t length = 0;
  };
  Entry add(const std::string& name) {
    // Cut before the lookup, so that long names with the same cut form share one entry and the
    // length fits in a byte.
    const std::string text = cutAtCharacter(name, kGazetteerMaxNameBytes);
    // An empty name is start 0 with length 0 and takes no room in the pool.
    if (text.empty()) return {};
    // The start is the pool's size before the text is appended; a text met before keeps its first
    // start.
    auto [at, fresh] = starts_.try_emplace(text, static_cast<std::uint32_t>(pool_.size()));
    if (fresh) {
      // Keeps both the start and the end of a name within 32 bits.
      if (pool_.size() + text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument("the names do not fit a place list");
      }
      pool_ += text;
    }
    return Entry{at->second, static_cast<std::uint8_t>(text.size())};
  }
  const std::string& bytes() const { return pool_; }

 private:
  std::string pool_;
  std::unordered_map<std::string, std::uint32_t> starts_;
};

// One column of the file as raw bytes, zero from the start. The capacity is in bytes, but the put
// methods take the index of an entry and scale it by the entry's width. They do not check the
// index, so the capacity must be the number of entries times that width.
class SectionWriter {
 public:
  explicit SectionWriter(std::size_t capacity) : column_(capacity, 0) {}
  void put8(std::size_t index, std::uint8_t value) { column_[index] = value; }
  void put16(std::size_t index, std::uint16_t value) { gazetteerStore16(column_.data() + 2 * index, value); }
  void put32(std::size_t index, std::uint32_t value) { gazetteerStore32(column_.data() + 4 * index, value); }
  // Moves the bytes out, so it comes after the last put.
  std::vector<unsigned char> take() { return std::move(column_); }

 private:
  std::vector<unsigned char> column_;
};

}  // namespace

// Cuts by stepping back over UTF-8 continuation bytes. "Aé" is three bytes; with a limit of 2 the
// first byte left out is the second half of "é", so the cut moves back to 1 and "A" remains.
std::string cutAtCharacter(const std::string& name, std::size_t maxBytes) {
  // Also keeps name[cut] below inside the string.
  if (name.size() <= maxBytes) return name;
  std::size_t cut = maxBytes;
  // Back off while the first byte left out continues a character.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

std::string writeGazetteer(const GazetteerWriterInput& input) {
  const auto& countries = input.countries;
  const auto& regions = input.regions;
  const auto& places = input.places;
  if (regions.size() >= kGazetteerNoRegion) throw std::invalid_argument("more than 65535 regions");
  if (countries.size() > std::numeric_limits<std::uint32_t>::max() ||
      places.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("too many entries for a place list");
  }
  // Region and country indexes are written as they stand, so a bad one has to be caught before
  // anything is built.
  for (const auto& region : regions) {
    if (region.country >= countries.size()) throw std::invalid_argument("region of a country not in the list");
  }
  // Each code has a slot of two bytes; a longer one would run into the next country's slot.
  for (const auto& country : countries) {
    if (country.code.size() > 2) throw std::invalid_argument("country code longer than two letters");
  }

  std::vector<Cell> cells;
  cells.reserve(places.size());
  for (const auto& place : places) {
    if (place.region != kGazetteerNoRegion && place.region >= regions.size()) {
      throw std::invalid_argument("place of a region not in the list");
    }
    cells.push_back(cellOf(place));
  }
  std::vector<std::size_t> order(places.size());
  std::iota(order.begin(), order.end(), 0);
  // Falling back to the input index leaves no two entries equal, so the result does not depend on
  // how std::sort treats ties.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (cells[a].number != cells[b].number) return cells[a].number < cells[b].number;
    if (places[a].populationLog != places[b].populationLog) {
      return places[a].populationLog > places[b].populationLog;
    }
    if (places[a].id != places[b].id) return places[a].id < places[b].id;
    return a < b;
  });

  const std::size_t p = places.size();
  const std::size_t r = regions.size();
  const std::size_t c = countries.size();
  NamePool pool;
  SectionWriter cellStart((kGazetteerCellCount + 1) * 4), latOffset(2 * p), lonOffset(2 * p), nameStart(4 * p),
      nameLength(p), regionIndex(2 * p), populationLog(p), regionCountry(2 * r), regionNameStart(4 * r),
      regionNameLength(r), countryCodes(2 * c), countryNameStart(4 * c), countryNameLength(c);

  std::size_t next = 0;
  // Entry n is the number of places in cells below n, so the places of cell n run from entry n up
  // to entry n + 1. With places in cells 3, 3 and 7, entries 0 to 3 hold 0, entries 4 to 7 hold 2
  // and later ones 3. The loop includes kGazetteerCellCount itself to close the last cell.
  for (std::uint32_t cell = 0; cell <= kGazetteerCellCount; ++cell) {
    while (next < p && cells[order[next]].number < cell) ++next;
    cellStart.put32(cell, static_cast<std::uint32_t>(next));
  }
  for (std::size_t i = 0; i < p; ++i) {
    const auto& place = places[order[i]];
    const Cell& cell = cells[order[i]];
    latOffset.put16(i, cell.latOffset);
    lonOffset.put16(i, cell.lonOffset);
    // Names enter the pool in sorted place order, then by region, then by country. That order
    // decides the starts, so changing it changes the file's bytes.
    const auto name = pool.add(place.name);
    nameStart.put32(i, name.start);
    nameLength.put8(i, name.length);
    regionIndex.put16(i, place.region);
    populationLog.put8(i, place.populationLog);
  }
  for (std::size_t i = 0; i < r; ++i) {
    regionCountry.put16(i, regions[i].country);
    const auto name = pool.add(regions[i].name);
    regionNameStart.put32(i, name.start);
    regionNameLength.put8(i, name.length);
  }
  for (std::size_t i = 0; i < c; ++i) {
    // A code shorter than two letters leaves the rest of its slot zero.
    for (std::size_t letter = 0; letter < countries[i].code.size(); ++letter) {
      countryCodes.put8(2 * i + letter, static_cast<std::uint8_t>(countries[i].code[letter]));
    }
    const auto name = pool.add(countries[i].name);
    countryNameStart.put32(i, name.start);
    countryNameLength.put8(i, name.length);
  }

  // The position in this array is the section's number in the directory. The pool is read here
  // only after the last add.
  std::array<std::vector<unsigned char>, kGazetteerSectionCount> sections{
      cellStart.take(),         latOffset.take(),
      lonOffset.take(),         nameStart.take(),
      nameLength.take(),        regionIndex.take(),
      populationLog.take(),     regionCountry.take(),
      regionNameStart.take(),   regionNameLength.take(),
      countryCodes.take(),      countryNameStart.take(),
      countryNameLength.take(), {pool.bytes().begin(), pool.bytes().end()}};

  std::string file(kGazetteerDirectoryEnd, '\0');
  auto* header = reinterpret_cast<unsigned char*>(file.data());
  std::copy(kGazetteerMagic.begin(), kGazetteerMagic.end(), file.begin());
  gazetteerStore16(header + 4, kGazetteerVersion);
  gazetteerStore16(header + 6, kGazetteerSectionCount);
  gazetteerStore32(header + 8, static_cast<std::uint32_t>(p));
  gazetteerStore32(header + 12, static_cast<std::uint32_t>(r));
  gazetteerStore32(header + 16, static_cast<std::uint32_t>(c));
  gazetteerStore32(header + 20, kGazetteerCellCount);
  std::array<std::uint64_t, kGazetteerSectionCount> offsets{};
  for (std::size_t i = 0; i < kGazetteerSectionCount; ++i) {
    // Rounds the size up to the alignment, with zero bytes as padding: at 8 bytes, a size of 13
    // becomes (13 + 7) / 8 * 8 = 16.
    file.resize((file.size() + kGazetteerSectionAlignment - 1) / kGazetteerSectionAlignment *
                kGazetteerSectionAlignment);
    offsets[i] = file.size();
    file.append(sections[i].begin(), sections[i].end());
  }
  // Has to pass before the offsets and sizes are narrowed to 32 bits below.
  if (file.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("a place list past 4 GiB");
  }
  // Fetched again, because growing the string may have moved its bytes.
  header = reinterpret_cast<unsigned char*>(file.data());
  for (std::size_t i = 0; i < kGazetteerSectionCount; ++i) {
    // A directory entry is 8 bytes, the offset and then the size; the size leaves out the padding.
    gazetteerStore32(header + kGazetteerHeaderBytes + 8 * i, static_cast<std::uint32_t>(offsets[i]));
    gazetteerStore32(header + kGazetteerHeaderBytes + 8 * i + 4, static_cast<std::uint32_t>(sections[i].size()));
  }
  return file;
}

}  // namespace lumarex
