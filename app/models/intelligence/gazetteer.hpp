#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "models/intelligence/gazetteer_format.hpp"
#include "models/intelligence/media_place_name.hpp"

namespace lumarex {

// The bytes are not a place list: an invalid argument "bytes" with the
// message and the offending value (a number, or the magic as its four bytes).
class GazetteerFormatError : public std::invalid_argument {
 public:
  using Value = std::variant<std::uint64_t, std::string>;
  GazetteerFormatError(std::string message, Value value)
      : std::invalid_argument(message), message_(std::move(message)), value_(std::move(value)) {}
  std::string_view argumentName() const { return "bytes"; }
  const std::string& message() const { return message_; }
  const Value& value() const { return value_; }

 private:
  std::string message_;
  Value value_;
};

// A name of the list is not well-formed UTF-8.
class GazetteerNameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The list at a path could not be read or is not a place list:
// "cannot load place list PATH: REASON".
class GazetteerLoadError : public std::runtime_error {
 public:
  GazetteerLoadError(const std::filesystem::path& path, const std::string& reason)
      : std::runtime_error("cannot load place list " + path.string() + ": " + reason), path_(path), reason_(reason) {}
  const std::filesystem::path& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path path_;
  std::string reason_;
};

// The answer of a lookup: the place's texts (empty when the list has none),
// its distance from the asked position and its own position (longitude in
// [-180, 180)).
struct GazetteerPlace {
  std::string town;
  std::string region;
  std::string countryCode;
  std::string countryName;
  double distanceKm = 0;
  double latitude = 0;
  double longitude = 0;

  bool operator==(const GazetteerPlace&) const = default;

  MediaPlaceName toPlaceName() const;
};

// One column of the list: `size()` elements of T read little-endian from the
// file's bytes. Indexes are not checked; the list's own indexes are, once,
// when it is read.
template <typename T>
class GazetteerColumn {
 public:
  GazetteerColumn() = default;
  GazetteerColumn(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t size() const { return size_; }
  T operator[](std::size_t index) const {
    const unsigned char* at = data_ + index * sizeof(T);
    if constexpr (sizeof(T) == 4) {
      return gazetteerLoad32(at);
    } else if constexpr (sizeof(T) == 2) {
      return gazetteerLoad16(at);
    } else {
      return *at;
    }
  }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

// The offline place list, held whole in one buffer with a column view per
// section; no object per place. Immutable; copies share the buffer.
class Gazetteer {
 public:
  // Reads a complete list. Beyond the header and the directory every index
  // the lookups follow is checked here once (cells ascending and ending at
  // the place count, names inside the pool, regions and countries that
  // exist), so no lookup reads outside the bytes. Throws
  // GazetteerFormatError.
  static Gazetteer fromBytes(std::string bytes);

  // The list at `path`, read whole: opened without waiting (a FIFO or device
  // is refused, not read), a regular file of at most 64 MiB. Throws
  // GazetteerLoadError naming the path, also for a list fromBytes refuses.
  static Gazetteer loadFromFile(const std::filesystem::path& path);
  // Only the reading half of loadFromFile; throws GazetteerLoadError.
  static std::string readFile(const std::filesystem::path& path);

  std::size_t placeCount() const { return latOffset().size(); }
  std::size_t regionCount() const { return regionCountry().size(); }
  std::size_t countryCount() const { return countryNameStart().size(); }

  GazetteerColumn<std::uint32_t> cellStart() const { return column<std::uint32_t>(GazetteerSection::cellStart); }
  GazetteerColumn<std::uint16_t> latOffset() const { return column<std::uint16_t>(GazetteerSection::latOffset); }
  GazetteerColumn<std::uint16_t> lonOffset() const { return column<std::uint16_t>(GazetteerSection::lonOffset); }
  GazetteerColumn<std::uint32_t> nameStart() const { return column<std::uint32_t>(GazetteerSection::nameStart); }
  GazetteerColumn<std::uint8_t> nameLength() const { return column<std::uint8_t>(GazetteerSection::nameLength); }
  GazetteerColumn<std::uint16_t> regionIndex() const { return column<std::uint16_t>(GazetteerSection::regionIndex); }
  GazetteerColumn<std::uint8_t> populationLog() const { return column<std::uint8_t>(GazetteerSection::populationLog); }
  GazetteerColumn<std::uint16_t> regionCountry() const {
    return column<std::uint16_t>(GazetteerSection::regionCountry);
  }
  GazetteerColumn<std::uint32_t> regionNameStart() const {
    return column<std::uint32_t>(GazetteerSection::regionNameStart);
  }
  GazetteerColumn<std::uint8_t> regionNameLength() const {
    return column<std::uint8_t>(GazetteerSection::regionNameLength);
  }
  // Two bytes per country.
  GazetteerColumn<std::uint8_t> countryCodes() const { return column<std::uint8_t>(GazetteerSection::countryCodes); }
  GazetteerColumn<std::uint32_t> countryNameStart() const {
    return column<std::uint32_t>(GazetteerSection::countryNameStart);
  }
  GazetteerColumn<std::uint8_t> countryNameLength() const {
    return column<std::uint8_t>(GazetteerSection::countryNameLength);
  }
  std::string_view names() const;

  // The place of the list nearest to the position within 75 km, or a place
  // at least ten times bigger close by; none for an empty list, a position
  // that is not finite or nothing within 75 km. Throws GazetteerNameError
  // when the answer's texts are not well-formed UTF-8.
  std::optional<GazetteerPlace> nearest(double latitude, double longitude) const;

  // "" for length 0, else the pool's bytes [start, start + length) as text.
  // Throws GazetteerNameError for malformed UTF-8 and std::out_of_range
  // past the pool.
  std::string nameAt(std::uint64_t start, std::uint64_t length) const;
  // The code's letters whose bytes are not 0, in order. Throws
  // std::out_of_range for a country the list does not have.
  std::string countryCodeAt(std::size_t country) const;

 private:
  Gazetteer() = default;

  struct Section {
    std::size_t offset = 0;
    std::size_t bytes = 0;
  };

  template <typename T>
  GazetteerColumn<T> column(GazetteerSection section) const {
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return GazetteerColumn<T>(data() + s.offset, s.bytes / sizeof(T));
  }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_->data()); }
  void checkIndexes() const;
  GazetteerPlace placeAt(std::size_t place, double latitude, double longitude) const;

  std::shared_ptr<const std::string> bytes_;
  std::array<Section, kGazetteerSectionCount> sections_{};
};

}  // namespace lumarex
