#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"

namespace lumarex {

// The dialog picks a section's title by this order.
enum class LocalMediaMetadataSectionKind { exif, iptc, videoStream, audioStream };

// "LocalMediaMetadataSectionKind." and the name.
std::string toString(LocalMediaMetadataSectionKind kind);

// One group of metadata values: labels to trimmed, non-empty texts, in
// character-code order of the labels.
struct LocalMediaMetadataSection {
  LocalMediaMetadataSectionKind kind = LocalMediaMetadataSectionKind::exif;
  std::map<std::string, std::string> entries;

  bool isEmpty() const { return entries.empty(); }
  bool operator==(const LocalMediaMetadataSection&) const = default;
};

// What the media info dialog shows of one file.
struct LocalMediaDetails {
  using Moment = localtime::Moment;

  std::string fileName;
  std::string path;
  std::int64_t sizeBytes = 0;
  std::optional<Moment> modified;
  std::optional<Moment> taken;
  std::optional<std::string> camera;
  std::optional<std::string> focalLength;
  std::optional<std::string> exposure;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::chrono::microseconds> duration;
  std::optional<std::string> videoCodec;
  std::optional<std::string> audioCodec;
  std::optional<std::string> frameRate;
  std::optional<std::string> bitrate;
  std::vector<LocalMediaMetadataSection> sections;

  bool operator==(const LocalMediaDetails&) const = default;

  // Moments and the duration as whole microseconds; absent fields left out.
  nlohmann::ordered_json toJson() const;
  // Throws nlohmann::json::exception for a value of the wrong shape.
  static LocalMediaDetails fromJson(const nlohmann::json& json);
};

// The library's record of a file, all the details need from it.
struct LocalMediaSource {
  std::string fileName;
  std::string path;
  std::int64_t recordedSizeBytes = 0;
  localtime::Moment recordedModifiedAt{};
  std::optional<localtime::Moment> takenAt;
  bool isVideo = false;
};

// The facts known without reading the file: name, path, size, modified and
// the recorded capture time.
LocalMediaDetails fallbackMediaDetails(const LocalMediaSource& source, std::int64_t sizeBytes,
                                       std::optional<localtime::Moment> modified);

}  // namespace lumarex
