/*
 * Reads a binary place list and answers which place lies nearest to a position. Bytes from a file
 * or from memory pass through fromBytes, which checks the header, the section directory and then
 * the stored indexes, before the list reaches the caller. A lookup relies on those checks: it
 * walks the one-degree cells around the position, ranks places by squared degrees, and turns only
 * the chosen ones into kilometres and text. Name encoding is not part of the loading checks, so a
 * malformed name shows up as an exception from the lookup that needs it.
 */
#include "models/intelligence/gazetteer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "core/utf16.hpp"
#include "engine/unique_fd.hpp"
#include "models/intelligence/geo_distance.hpp"

namespace lumarex {

namespace {

// Larger than any list worth shipping; a bigger file is not ours.
constexpr std::uint64_t kMaxFileBytes = 64ull * 1024 * 1024;

[[noreturn]] void sectionDoesNotFit(GazetteerSection section, std::uint64_t offset) {
  throw GazetteerFormatError(
      "gazetteer section " + std::string(gazetteerSectionName(section)) + " does not fit the file", offset);
}

}  // namespace

MediaPlaceName GazetteerPlace::toPlaceName() const {
  return MediaPlaceName{town, region, countryCode, countryName};
}

Gazetteer Gazetteer::fromBytes(std::string bytes) {
  const std::uint64_t size = bytes.size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // The checks run in the order the bytes are needed: the length first, so that the header fields
  // can be read, then the magic and version that give those fields their meaning.
  if (size < kGazetteerHeaderBytes) throw GazetteerFormatError("too short to be a gazetteer", size);
  if (std::memcmp(data, kGazetteerMagic.data(), kGazetteerMagic.size()) != 0) {
    throw GazetteerFormatError("not a gazetteer: expected the magic LXGZ", std::string(bytes, 0, 4));
  }
  if (const auto version = gazetteerLoad16(data + 4); version != kGazetteerVersion) {
    throw GazetteerFormatError("gazetteer format version 1 expected", version);
  }
  if (const auto sections = gazetteerLoad16(data + 6); sections != kGazetteerSectionCount) {
    throw GazetteerFormatError("gazetteer has 14 sections", sections);
  }
  if (const auto cells = gazetteerLoad32(data + 20); cells != kGazetteerCellCount) {
    throw GazetteerFormatError("gazetteer is indexed by 64800 cells", cells);
  }
  // The loop below reads an offset and a length, 8 bytes together, for each section, so the whole
  // directory must be present first.
  if (size < kGazetteerDirectoryEnd) throw GazetteerFormatError("gazetteer directory is truncated", size);

  const std::uint64_t places = gazetteerLoad32(data + 8);
  const std::uint64_t regions = gazetteerLoad32(data + 12);
  const std::uint64_t countries = gazetteerLoad32(data + 16);
  Gazetteer list;
  for (std::size_t i = 0; i < kGazetteerSectionCount; ++i) {
    const auto section = static_cast<GazetteerSection>(i);
    const std::uint64_t offset = gazetteerLoad32(data + kGazetteerHeaderBytes + 8 * i);
    const std::uint64_t length = gazetteerLoad32(data + kGazetteerHeaderBytes + 8 * i + 4);
    const auto expected = gazetteerSectionBytes(section, places, regions, countries);
    // Offset and length are 32-bit values held in 64 bits, so their sum cannot wrap: 4294967290 +
    // 10 stays 4294967300, where 32 bits would give 4 and pass. Where gazetteerSectionBytes gives
    // a length, the section must match it exactly.
    if (offset % kGazetteerSectionAlignment != 0 || offset < kGazetteerDirectoryEnd || offset + length > size ||
        (expected && length != *expected)) {
      sectionDoesNotFit(section, offset);
    }
    list.sections_[i] = Section{static_cast<std::size_t>(offset), static_cast<std::size_t>(length)};
  }
  // checkIndexes reads through `bytes_` and `sections_`, so both must be filled before it runs.
  // `data` pointed into the moved string and must not be used from here on.
  list.bytes_ = std::make_shared<const std::string>(std::move(bytes));
  list.checkIndexes();
  return list;
}

// One pass over every index a lookup follows, so that none leads outside
// the bytes: the directory alone says nothing of what the columns hold.
void Gazetteer::checkIndexes() const {
  const auto offsetOf = [this](GazetteerSection section) -> std::uint64_t {
    return sections_[static_cast<std::size_t>(section)].offset;
  };
  const std::uint64_t poolBytes = names().size();
  const std::size_t places = placeCount();
  const std::size_t regions = regionCount();
  const std::size_t countries = countryCount();

  const auto cells = cellStart();
  std::uint32_t previous = 0;
  // The places of cell k are those from cells[k] up to, but not including, cells[k + 1]. Starts 0,
  // 3, 3, 7 mean that the first cell holds places 0 to 2, the second none and the third 3 to 6. A
  // falling start would break these ranges.
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const std::uint32_t start = cells[k];
    if (start < previous) sectionDoesNotFit(GazetteerSection::cellStart, offsetOf(GazetteerSection::cellStart));
    previous = start;
  }
  // Since the starts never fall, a last one equal to the place count keeps all of them within the
  // place columns.
  if (previous != places) sectionDoesNotFit(GazetteerSection::cellStart, offsetOf(GazetteerSection::cellStart));

  const auto namesFit = [poolBytes](auto starts, auto lengths, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // Widened to 64 bits before adding, so a start near the 32-bit limit cannot wrap. A name may
      // end exactly at the pool's end: in a pool of 100 bytes, start 90 with length 10 fits and
      // length 11 does not.
      if (std::uint64_t{starts[i]} + lengths[i] > poolBytes) return false;
    }
    return true;
  };
  if (!namesFit(nameStart(), nameLength(), places)) {
    sectionDoesNotFit(GazetteerSection::nameStart, offsetOf(GazetteerSection::nameStart));
  }
  const auto regionOfPlace = regionIndex();
  for (std::size_t i = 0; i < places; ++i) {
    const std::uint16_t region = regionOfPlace[i];
    // The no-region marker is let through because placeAt tests for it before it uses the index.
    if (region != kGazetteerNoRegion && region >= regions) {
      sectionDoesNotFit(GazetteerSection::regionIndex, offsetOf(GazetteerSection::regionIndex));
    }
  }
  const auto countryOfRegion = regionCountry();
  for (std::size_t i = 0; i < regions; ++i) {
    if (countryOfRegion[i] >= countries) {
      sectionDoesNotFit(GazetteerSection::regionCountry, offsetOf(GazetteerSection::regionCountry));
    }
  }
  if (!namesFit(regionNameStart(), regionNameLength(), regions)) {
    sectionDoesNotFit(GazetteerSection::regionNameStart, offsetOf(GazetteerSection::regionNameStart));
  }
  if (!namesFit(countryNameStart(), countryNameLength(), countries)) {
    sectionDoesNotFit(GazetteerSection::countryNameStart, offsetOf(GazetteerSection::countryNameStart));
  }
}

std::string Gazetteer::readFile(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO or a device at the path cannot hold the
  // caller; only a regular file is read.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) throw GazetteerLoadError(path, std::generic_category().message(errno));
  struct stat status {};
  // Asks the open descriptor and not the path, so the file examined is the one read below, even if
  // the path is replaced meanwhile.
  if (::fstat(fd.get(), &status) != 0) throw GazetteerLoadError(path, std::generic_category().message(errno));
  if (!S_ISREG(status.st_mode)) throw GazetteerLoadError(path, "not a regular file");
  if (static_cast<std::uint64_t>(status.st_size) > kMaxFileBytes) {
    throw GazetteerLoadError(path, "larger than 64 MiB");
  }
  std::string bytes;
  // Only a hint that saves reallocations; the loop reads until end of file, whatever size was
  // reported.
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::array<char, 65536> chunk;
  while (true) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got == 0) return bytes;
    if (got < 0) {
      // A signal interrupted the read before any byte arrived, so it is simply tried again.
      if (errno == EINTR) continue;
      throw GazetteerLoadError(path, std::generic_category().message(errno));
    }
    // The file may have grown since it was looked at.
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileBytes) {
      throw GazetteerLoadError(path, "larger than 64 MiB");
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

Gazetteer Gazetteer::loadFromFile(const std::filesystem::path& path) {
  // Reading stays outside the try block because its errors already name the path. Only a format
  // error is wrapped, which keeps its message but not its offending value.
  std::string bytes = readFile(path);
  try {
    return fromBytes(std::move(bytes));
  } catch (const GazetteerFormatError& error) {
    throw GazetteerLoadError(path, error.message());
  }
}

namespace {

constexpr double kMaxDistanceKm = 75;
constexpr double kKmPerDegreeForTheWindow = 111;
constexpr double kKmPerLatitudeDegree = 110.574;
// A population class 24 steps up is ten times the population.
constexpr int kTenTimesBigger = 24;
// The preference radius reaches this much past the nearest place.
constexpr double kPreferenceReachKm = 12;

// One place of the cells searched, with its cell's edges (the west edge
// continuous across the 180° meridian) and its squared distance in degrees
// of latitude from the asked position.
struct Candidate {
  std::size_t place = 0;
  double south = 0;
  double west = 0;
  double squaredDegrees = 0;
};

}  // namespace

std::optional<GazetteerPlace> Gazetteer::nearest(double latitude, double longitude) const {
  if (placeCount() == 0 || !std::isfinite(latitude) || !std::isfinite(longitude)) return std::nullopt;
  const double phi = latitude;
  const double lambda = gazetteerNormaliseLongitude(longitude);
  const double f = cosLatitudeFor(phi);
  // 75 / 111 rounds up to 1, and one more row makes 2, so five rows are searched.
  const int reach = static_cast<int>(std::ceil(kMaxDistanceKm / kKmPerDegreeForTheWindow)) + 1;
  const int centreRow = gazetteerLatRow(phi);
  // Columns narrow towards the poles, so the window widens as `f` shrinks: 5 columns for f = 1, 9
  // for f = 0.5. The cap at the full circle keeps a column from being visited twice.
  const int width = std::min(2 * static_cast<int>(std::ceil(2 / f)) + 1, kGazetteerColumns);
  const int firstColumn = gazetteerLonCol(lambda) - width / 2;
  const auto cells = cellStart();
  const auto lat = latOffset();
  const auto lon = lonOffset();

  // The least squared distance any place of a cell can have: its offsets
  // lie within the cell's edges.
  const auto leastSquaredDegrees = [&](double south, double west) {
    // Zero on an axis where the position lies between the cell's edges. For latitude 47.5 and a
    // cell from 49 to 50 in the same column, the gap is 1.5 and the result 2.25.
    const double dLat = std::max({0.0, south - phi, phi - (south + 1)});
    const double dLon = std::max({0.0, west - lambda, lambda - (west + 1)}) * f;
    return dLat * dLat + dLon * dLon;
  };

  // Every place of the window's cells that can lie within `bound()` (a
  // squared distance), rows from south to north and columns from west to
  // east, places in list order. A cell that cannot hold a place that close
  // is not read; the order of those read is the full window's.
  const auto forEachCandidate = [&](auto&& bound, auto&& visit) {
    for (int row = centreRow - reach; row <= centreRow + reach; ++row) {
      if (row < 0 || row >= kGazetteerRows) continue;
      const double south = row - 90;
      for (int k = firstColumn; k < firstColumn + width; ++k) {
        // Wraps the column but leaves `west` unwrapped. With 360 columns, k = -1 reads column 359
        // while `west` is -181, so a place at 179.5 counts as -180.5 and lies close to a position
        // at -179.5.
        const int column = ((k % kGazetteerColumns) + kGazetteerColumns) % kGazetteerColumns;
        const double west = k - 180;
        const std::size_t cell = static_cast<std::size_t>(row) * kGazetteerColumns + column;
        // `bound()` is asked anew for each cell, so a bound that shrinks during the pass rules out
        // later cells at once. A cell exactly at the bound is still read, which keeps ties in.
        if (cells[cell] == cells[cell + 1] || leastSquaredDegrees(south, west) > bound()) continue;
        for (std::size_t i = cells[cell]; i < cells[cell + 1]; ++i) {
          const double dLat = south + lat[i] / kGazetteerOffsetUnits - phi;
          const double dLon = (west + lon[i] / kGazetteerOffsetUnits - lambda) * f;
          visit(Candidate{i, south, west, dLat * dLat + dLon * dLon});
        }
      }
    }
  };

  // A first bound from the places of the asked position's own cell, so
  // that the full pass reads only cells that can beat it. It only skips
  // cells with no place as near as the nearest: the pass still meets every
  // place at the nearest distance, in the same order.
  double bound = std::numeric_limits<double>::infinity();
  // A row outside the grid has no cell of its own; the bound then stays infinite and the pass
  // below starts without a limit.
  if (centreRow >= 0 && centreRow < kGazetteerRows) {
    const double south = centreRow - 90;
    const int column = gazetteerLonCol(lambda);
    const double west = column - 180;
    const std::size_t cell = static_cast<std::size_t>(centreRow) * kGazetteerColumns + column;
    for (std::size_t i = cells[cell]; i < cells[cell + 1]; ++i) {
      const double dLat = south + lat[i] / kGazetteerOffsetUnits - phi;
      const double dLon = (west + lon[i] / kGazetteerOffsetUnits - lambda) * f;
      bound = std::min(bound, dLat * dLat + dLon * dLon);
    }
  }

  std::optional<Candidate> nearestPlace;
  forEachCandidate([&] { return bound; },
                   [&](const Candidate& c) {
                     // The strict comparison lets the first place met win a tie, so the answer
                     // depends on the order of the pass.
                     if (!nearestPlace || c.squaredDegrees < nearestPlace->squaredDegrees) {
                       nearestPlace = c;
                       bound = std::min(bound, c.squaredDegrees);
                     }
                   });
  if (!nearestPlace) return std::nullopt;

  const auto answerAt = [&](const Candidate& c) -> std::optional<GazetteerPlace> {
    const double placeLatitude = c.south + lat[c.place] / kGazetteerOffsetUnits;
    const double placeLongitude = c.west + lon[c.place] / kGazetteerOffsetUnits;
    const double distance = approximateDistanceKm(phi, lambda, placeLatitude, placeLongitude);
    // Ranking used squared degrees; the 75 km limit is tested on the distance in kilometres that
    // is also reported.
    if (distance > kMaxDistanceKm) return std::nullopt;
    GazetteerPlace answer = placeAt(c.place, placeLatitude, gazetteerNormaliseLongitude(placeLongitude));
    answer.distanceKm = distance;
    return answer;
  };
  const auto nearestAnswer = answerAt(*nearestPlace);
  if (!nearestAnswer) return std::nullopt;

  // The bigger-place preference: a place at least ten times bigger inside
  // the radius replaces the nearest one, the biggest (then the closest) of
  // them.
  const auto population = populationLog();
  const int wanted = population[nearestPlace->place] + kTenTimesBigger;
  // Population classes are single bytes, so from class 232 upwards (232 + 24 = 256) no place can
  // be big enough and the second pass is spared.
  if (wanted > 255) return nearestAnswer;
  // A nearest place 5 km away gives a radius of 17 km, about 0.154 degrees, and so a limit of
  // about 0.0236; one 70 km away would give 82 km and is held to 75.
  const double radiusKm =
      std::min(squaredDegreesToKm(nearestPlace->squaredDegrees) + kPreferenceReachKm, kMaxDistanceKm);
  const double radiusDegrees = radiusKm / kKmPerLatitudeDegree;
  const double limit = radiusDegrees * radiusDegrees;
  std::optional<Candidate> bigger;
  forEachCandidate([&] { return limit; },
                   [&](const Candidate& c) {
                     const int size = population[c.place];
                     // A cell within the limit can still hold places beyond it, so each place is
                     // tested again.
                     if (size < wanted || c.squaredDegrees > limit) return;
                     if (!bigger) {
                       bigger = c;
                       return;
                     }
                     const int chosen = population[bigger->place];
                     if (size > chosen || (size == chosen && c.squaredDegrees < bigger->squaredDegrees)) bigger = c;
                   });
  if (!bigger) return nearestAnswer;
  auto biggerAnswer = answerAt(*bigger);
  // The limit was applied in degrees, so the bigger place can still turn out to be past 75 km; the
  // nearest one then stands.
  return biggerAnswer ? biggerAnswer : nearestAnswer;
}

// Fills in everything but the distance, which the caller sets.
GazetteerPlace Gazetteer::placeAt(std::size_t place, double latitude, double longitude) const {
  GazetteerPlace answer;
  answer.latitude = latitude;
  answer.longitude = longitude;
  answer.town = nameAt(nameStart()[place], nameLength()[place]);
  const std::uint16_t region = regionIndex()[place];
  // The country is reached only through the region, so a place without a region has an empty
  // country too.
  if (region == kGazetteerNoRegion) return answer;
  answer.region = nameAt(regionNameStart()[region], regionNameLength()[region]);
  const std::uint16_t country = regionCountry()[region];
  answer.countryCode = countryCodeAt(country);
  answer.countryName = nameAt(countryNameStart()[country], countryNameLength()[country]);
  return answer;
}

std::string_view Gazetteer::names() const {
  const Section& pool = sections_[static_cast<std::size_t>(GazetteerSection::names)];
  return std::string_view(*bytes_).substr(pool.offset, pool.bytes);
}

std::string Gazetteer::nameAt(std::uint64_t start, std::uint64_t length) const {
  if (length == 0) return {};
  const std::string_view pool = names();
  // Testing the start first keeps the subtraction from wrapping below zero.
  if (start > pool.size() || length > pool.size() - start) {
    throw std::out_of_range("place list name outside its pool");
  }
  const std::string_view name = pool.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  if (!utf16::isValidUtf8(name)) throw GazetteerNameError("malformed UTF-8 in a place list name");
  return std::string(name);
}

std::string Gazetteer::countryCodeAt(std::size_t country) const {
  if (country >= countryCount()) throw std::out_of_range("place list country outside the list");
  const auto codes = countryCodes();
  std::string code;
  for (std::size_t i = 0; i < 2; ++i) {
    // Country 3 has bytes 6 and 7. A zero byte is left out, so a code may come out with one letter
    // or none.
    const std::uint8_t letter = codes[2 * country + i];
    if (letter != 0) code.push_back(static_cast<char>(letter));
  }
  if (!utf16::isValidUtf8(code)) throw GazetteerNameError("malformed UTF-8 in a place list country code");
  return code;
}

}  // namespace lumarex
