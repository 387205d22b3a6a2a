/*
 * Turns detected occasions into record text and back, and derives the values that identify them
 * and the library: an id from the first capture time, an order-free checksum over the items, and a
 * fingerprint text that joins that checksum with counts and an optional home override. Writing
 * appends straight to the caller's string, and the tree form is parsed from that same text, so
 * both share one layout. Reading checks the required keys before it moves a text out of the
 * object. Ids, checksum and fingerprint take their times through one flooring function, so they
 * agree on the millisecond of an instant.
 */
#include "models/intelligence/media_occasions.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>

#include "core/json_text.hpp"
#include "core/number_text.hpp"
#include "core/utf16.hpp"
#include "models/record_values.hpp"

namespace lumarex {

namespace {

// Indexed by the enumerator's value in both directions, so the order here must match OccasionKind;
// a new kind needs its name at the same position.
constexpr std::array<std::string_view, 3> kKindNames{"trip", "dayOut", "event"};

// Starts with a comma, so a member must already stand in the object. The key is written unescaped
// and has to be plain text; the elements are escaped.
void appendTextList(std::string& out, std::string_view key, const std::vector<std::string>& texts) {
  out += ",\"";
  out += key;
  out += "\":[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    appendRecordJsonString(out, texts[i]);
  }
  out += ']';
}

// `first` belongs to the caller and carries over between its loops, so the comma is right
// whichever loop writes the first entry.
void appendCount(std::string& out, bool& first, const std::string& town, std::int64_t count) {
  if (!first) out += ',';
  first = false;
  appendRecordJsonString(out, town);
  out += ':';
  out += std::to_string(count);
}

// The text elements of a list, moved out; anything else gives none of them.
std::vector<std::string> takeTexts(nlohmann::json& object, const char* key) {
  std::vector<std::string> out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  out.reserve(it->size());
  for (auto& element : *it) {
    if (element.is_string()) out.push_back(std::move(element.get_ref<std::string&>()));
  }
  return out;
}

std::optional<localtime::Moment> timeOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return localtime::parse(it->get_ref<const std::string&>());
}

// Mixes one value into the seed. The shifts of the old seed make the result depend on the order of
// the calls, so the fields must be fed in a fixed order.
void hashInto(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// The offset and prime of standard 32-bit FNV-1a. Other values would change the checksums and so
// make stored fingerprints with an identity stop matching.
constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

}  // namespace

std::string_view occasionKindName(OccasionKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<OccasionKind> occasionKindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<OccasionKind>(i);
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, OccasionKind kind) {
  return out << "OccasionKind." << occasionKindName(kind);
}

void MediaOccasion::appendJsonText(std::string& out) const {
  out += "{\"id\":";
  appendRecordJsonString(out, id);
  out += ",\"k\":\"";
  out += occasionKindName(kind);
  out += '"';
  appendTextList(out, "i", itemIds);
  out += ",\"s\":";
  appendRecordJsonString(out, localtime::formatLocal(start));
  out += ",\"e\":";
  appendRecordJsonString(out, localtime::formatLocal(end));
  // An empty list is left out; fromJson reads a missing key as an empty list, so nothing is lost
  // on the way back.
  if (!towns.empty()) appendTextList(out, "t", towns);
  if (!regions.empty()) appendTextList(out, "r", regions);
  if (!countries.empty()) appendTextList(out, "c", countries);
  out += ",\"l\":";
  out += std::to_string(locatedCount);
  if (!townCounts.empty()) {
    // Ranked towns first, as the lists show them, then any others.
    out += ",\"tc\":{";
    bool first = true;
    // Tells whether a town is among the first `before` entries of `towns`. With before = i it
    // finds repeats of an earlier entry, with the full size it finds ranked towns. For towns Bern,
    // Basel and counts Basel 2, Bern 5, Chur 1 the output is Bern 5, Basel 2, Chur 1.
    const auto ranked = [this](const std::string& town, std::size_t before) {
      return std::find(towns.begin(), towns.begin() + static_cast<std::ptrdiff_t>(before), town) !=
             towns.begin() + static_cast<std::ptrdiff_t>(before);
    };
    for (std::size_t i = 0; i < towns.size(); ++i) {
      auto it = townCounts.find(towns[i]);
      // A ranked town without a count is skipped, and a repeated one is written once, since an
      // object must not hold the same key twice.
      if (it != townCounts.end() && !ranked(towns[i], i)) appendCount(out, first, towns[i], it->second);
    }
    for (const auto& [town, count] : townCounts) {
      if (!ranked(town, towns.size())) appendCount(out, first, town, count);
    }
    out += '}';
  }
  out += '}';
}

nlohmann::ordered_json MediaOccasion::toJson() const {
  std::string text;
  appendJsonText(text);
  return nlohmann::ordered_json::parse(text);
}

std::optional<MediaOccasion> MediaOccasion::fromJson(const nlohmann::json& object) {
  // The temporary copy selects the moving overload, which then takes its texts from the copy and
  // leaves the caller's object as it was.
  return fromJson(nlohmann::json(object));
}

std::optional<MediaOccasion> MediaOccasion::fromJson(nlohmann::json&& object) {
  if (!object.is_object()) return std::nullopt;
  auto id = object.find("id");
  auto kind = object.find("k");
  if (id == object.end() || !id->is_string() || kind == object.end() || !kind->is_string()) return std::nullopt;
  const auto parsedKind = occasionKindFromName(kind->get_ref<const std::string&>());
  const auto start = timeOf(object, "s");
  const auto end = timeOf(object, "e");
  // The last check that can reject the object. It comes before the first move, so a rejected
  // object still has its texts.
  if (!parsedKind || !start || !end) return std::nullopt;
  MediaOccasion occasion;
  occasion.id = std::move(id->get_ref<std::string&>());
  occasion.kind = *parsedKind;
  occasion.itemIds = takeTexts(object, "i");
  occasion.start = *start;
  occasion.end = *end;
  occasion.towns = takeTexts(object, "t");
  occasion.regions = takeTexts(object, "r");
  occasion.countries = takeTexts(object, "c");
  if (auto located = object.find("l"); located != object.end()) {
    occasion.locatedCount = record_values::truncatedNumber(*located).value_or(0);
  }
  if (auto counts = object.find("tc"); counts != object.end() && counts->is_object()) {
    for (const auto& [town, count] : counts->items()) {
      // An entry whose count is not a number is dropped rather than stored as 0.
      if (auto n = record_values::truncatedNumber(count)) occasion.townCounts[town] = *n;
    }
  }
  return occasion;
}

std::ostream& operator<<(std::ostream& out, const MediaOccasion& occasion) {
  return out << "MediaOccasion(" << occasion.id << ", " << occasionKindName(occasion.kind) << ", "
             << occasion.itemIds.size() << " items)";
}

bool OccasionInput::located() const {
  return lat && lon && std::isfinite(*lat) && std::isfinite(*lon);
}

std::int64_t epochMillisFloor(localtime::Moment moment) {
  // Floor, not a truncating cast: 0.4 ms before the epoch gives -1, where truncation would give 0
  // and merge it with the first millisecond after.
  return std::chrono::floor<std::chrono::milliseconds>(moment).time_since_epoch().count();
}

std::string occasionIdFor(localtime::Moment firstCapture) {
  return "occ:" + std::to_string(epochMillisFloor(firstCapture));
}

// Hashes one item and adds the hash to the sum, which wraps at 32 bits. Addition makes the order
// of calls irrelevant, yet an item added twice counts twice. Items without a capture time leave
// the sum unchanged.
void OccasionIdentity::add(std::string_view id, std::optional<localtime::Moment> takenAt) {
  if (!takenAt) return;
  std::uint32_t h = kFnvOffset;
  auto unit = [&h](std::uint32_t u) {
    h = (h ^ (u & 0xFF)) * kFnvPrime;
    h = (h ^ (u >> 8)) * kFnvPrime;
  };
  bool ascii = true;
  for (const char c : id) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // An ASCII byte equals its UTF-16 code unit, so the conversion can be skipped without changing
  // the hash.
  if (ascii) {
    for (const char c : id) unit(static_cast<unsigned char>(c));
  } else {
    for (const char16_t u : utf16::fromUtf8(id)) unit(u);
  }
  std::int64_t m = epochMillisFloor(*takenAt);
  for (int i = 0; i < 8; ++i) {
    h = (h ^ static_cast<std::uint32_t>(m & 0xFF)) * kFnvPrime;
    m >>= 8;  // arithmetic: the sign spreads into the high bytes
  }
  sum_ += h;
}

std::string occasionFingerprint(const std::optional<HomeLocation>& homeOverride, std::uint32_t identity,
                                std::int64_t itemCount, std::int64_t locatedCount, std::int64_t namedCount,
                                std::optional<localtime::Moment> newest) {
  // Three items, two located, one named, without a newest time, override or identity, give
  // "v2:3:2:1:none".
  std::string out = "v2:" + std::to_string(itemCount) + ":" + std::to_string(locatedCount) + ":" +
                    std::to_string(namedCount) + ":" +
                    (newest ? std::to_string(epochMillisFloor(*newest)) : std::string("none"));
  if (homeOverride) {
    out += ":home=" + numberText(homeOverride->lat, NumberTextStyle::record) + "," +
           numberText(homeOverride->lon, NumberTextStyle::record);
  }
  if (identity != 0) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Takes the lowest four bits first and puts each digit in front, so there are no leading
    // zeros: 0x1a2f yields f, 2, a, 1 and reads "1a2f".
    for (std::uint32_t v = identity; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += ":id=" + hex;
  }
  return out;
}

localtime::Moment earliestPlausibleCapture() {
  localtime::CivilTime civil;
  civil.year = 1980;
  return localtime::fromLocalAtOrAfter(civil);
}

bool hasRealDate(const OccasionInput& input) {
  return input.takenAt >= earliestPlausibleCapture();
}

// 5 July 2024 gives 20240705. Keys sort by date, but their difference is no count of days: 31
// January and 1 February 2024 are 70 apart.
std::int32_t dayKey(localtime::Moment moment) {
  const auto civil = localtime::toLocal(moment);
  return civil.year * 10000 + civil.month * 100 + civil.day;
}

}  // namespace lumarex

std::size_t std::hash<lumarex::MediaOccasion>::operator()(const lumarex::MediaOccasion& o) const noexcept {
  std::size_t seed = std::hash<std::string>{}(o.id);
  lumarex::hashInto(seed, static_cast<std::size_t>(o.kind));
  lumarex::hashInto(seed, std::hash<std::int64_t>{}(o.start.time_since_epoch().count()));
  lumarex::hashInto(seed, std::hash<std::int64_t>{}(o.end.time_since_epoch().count()));
  lumarex::hashInto(seed, std::hash<std::int64_t>{}(o.locatedCount));
  for (const auto* list : {&o.itemIds, &o.towns, &o.regions, &o.countries}) {
    // The size marks where each list ends, so the same text in `towns` or in `regions` feeds a
    // different sequence into the hash.
    lumarex::hashInto(seed, list->size());
    for (const auto& text : *list) lumarex::hashInto(seed, std::hash<std::string>{}(text));
  }
  return seed;
}
