/*
 * Converts media details to JSON and back, and builds the minimal details known without parsing a
 * file. toJson leaves out empty optionals and fromJson reads an absent key as empty, so both
 * directions agree. Times and durations travel as integer counts, and section kinds as names from
 * one table used both ways.
 */
#include "media/metadata/local_media_details.hpp"

#include <array>

namespace lumarex {
namespace {

// Indexed by the enum's value, so the order must follow the enum. A kind past the end makes at()
// throw std::out_of_range.
constexpr std::array<const char*, 4> kKindNames{"exif", "iptc", "videoStream", "audioStream"};

// The bare tick count; optionalMoment reads it back as microseconds, so the two must keep the same
// unit.
nlohmann::json micros(localtime::Moment moment) {
  return moment.time_since_epoch().count();
}

template <typename T>
void putIf(nlohmann::ordered_json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

// Absent and null both give none, but a value of the wrong type, such as text where a number is
// due, still throws.
template <typename T>
std::optional<T> optionalField(const nlohmann::json& json, const char* key) {
  if (!json.contains(key) || json.at(key).is_null()) return std::nullopt;
  return json.at(key).get<T>();
}

std::optional<localtime::Moment> optionalMoment(const nlohmann::json& json, const char* key) {
  const auto value = optionalField<std::int64_t>(json, key);
  if (!value) return std::nullopt;
  return localtime::Moment(std::chrono::microseconds(*value));
}

}  // namespace

std::string toString(LocalMediaMetadataSectionKind kind) {
  return std::string("LocalMediaMetadataSectionKind.") + kKindNames.at(static_cast<std::size_t>(kind));
}

// ordered_json keeps insertion order, so the order of these statements is the order of the keys in
// the output.
nlohmann::ordered_json LocalMediaDetails::toJson() const {
  nlohmann::ordered_json json;
  json["fileName"] = fileName;
  json["path"] = path;
  json["sizeBytes"] = sizeBytes;
  if (modified) json["modified"] = micros(*modified);
  if (taken) json["taken"] = micros(*taken);
  putIf(json, "camera", camera);
  putIf(json, "focalLength", focalLength);
  putIf(json, "exposure", exposure);
  putIf(json, "width", width);
  putIf(json, "height", height);
  if (duration) json["durationMicros"] = duration->count();
  putIf(json, "videoCodec", videoCodec);
  putIf(json, "audioCodec", audioCodec);
  putIf(json, "frameRate", frameRate);
  putIf(json, "bitrate", bitrate);
  // Made an array explicitly, so details without sections give [] and not null; the same goes for
  // the entries object below.
  auto list = nlohmann::ordered_json::array();
  for (const auto& section : sections) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    for (const auto& [label, value] : section.entries) entries[label] = value;
    // Each inner pair starts with a string, so the library builds an object from the list and not
    // a nested array.
    list.push_back({{"kind", kKindNames.at(static_cast<std::size_t>(section.kind))}, {"entries", entries}});
  }
  json["sections"] = list;
  return json;
}

LocalMediaDetails LocalMediaDetails::fromJson(const nlohmann::json& json) {
  LocalMediaDetails details;
  // These three fields are required: at() throws when one is missing.
  details.fileName = json.at("fileName").get<std::string>();
  details.path = json.at("path").get<std::string>();
  details.sizeBytes = json.at("sizeBytes").get<std::int64_t>();
  details.modified = optionalMoment(json, "modified");
  details.taken = optionalMoment(json, "taken");
  details.camera = optionalField<std::string>(json, "camera");
  details.focalLength = optionalField<std::string>(json, "focalLength");
  details.exposure = optionalField<std::string>(json, "exposure");
  details.width = optionalField<std::int64_t>(json, "width");
  details.height = optionalField<std::int64_t>(json, "height");
  if (const auto micros = optionalField<std::int64_t>(json, "durationMicros")) {
    details.duration = std::chrono::microseconds(*micros);
  }
  details.videoCodec = optionalField<std::string>(json, "videoCodec");
  details.audioCodec = optionalField<std::string>(json, "audioCodec");
  details.frameRate = optionalField<std::string>(json, "frameRate");
  details.bitrate = optionalField<std::string>(json, "bitrate");
  // A missing "sections" key counts as no sections.
  for (const auto& item : json.value("sections", nlohmann::json::array())) {
    LocalMediaMetadataSection section;
    const auto kind = item.at("kind").get<std::string>();
    bool known = false;
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
      if (kind == kKindNames[i]) {
        section.kind = static_cast<LocalMediaMetadataSectionKind>(i);
        known = true;
      }
    }
    // An unknown name fails the whole conversion, as otherwise the section would pass under its
    // default kind. The type derives from nlohmann::json::exception, so one handler catches this
    // and a missing field alike.
    if (!known) throw nlohmann::json::other_error::create(501, "unknown section kind", nullptr);
    for (const auto& [label, value] : item.at("entries").items()) section.entries[label] = value.get<std::string>();
    details.sections.push_back(std::move(section));
  }
  return details;
}

// Copies only what the caller already has; camera, dimensions, codecs and sections stay empty.
LocalMediaDetails fallbackMediaDetails(const LocalMediaSource& source, std::int64_t sizeBytes,
                                       std::optional<localtime::Moment> modified) {
  LocalMediaDetails details;
  details.fileName = source.fileName;
  details.path = source.path;
  details.sizeBytes = sizeBytes;
  details.modified = modified;
  details.taken = source.takenAt;
  return details;
}

}  // namespace lumarex
