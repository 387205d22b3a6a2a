/*
 * Reads a video's size, duration, codecs and rates by loading it into a short-lived hidden player
 * and querying that player's properties. probeVideoDetails owns the player and disposes of it
 * after success and failure alike. In between, probeWith sets the properties, loads the file and
 * polls until metadataKnown holds or the wait runs out. readProbe then turns what the player
 * reports at that moment into a VideoProbe, so an absent field is a normal result and not an
 * error.
 */
#include "media/video/video_details_probe.hpp"

#include "core/timers.hpp"
#include "core/trim_white_space.hpp"
#include "media/metadata/media_value_format.hpp"
#include "media/metadata/metadata_text.hpp"
#include "media/video/hidden_player.hpp"
#include "media/video/player_properties.hpp"

namespace lumarex {
namespace {

using metadata::formatAspect;
using metadata::formatBitrate;
using metadata::formatDimensions;
using metadata::formatFrameRate;
using std::chrono::milliseconds;

// Bounds each property and the load command separately, not the probe as a whole; the metadata
// wait and the disposal come on top.
constexpr milliseconds kStepTimeout{2000};
// With the default wait of 500 ms this allows about 25 looks at the player.
constexpr milliseconds kPollPause{20};
constexpr milliseconds kDisposalCap{2000};

// "auto" and "no" are selection modes in libmpv, not ids of a track, so they do not count.
bool usableId(const std::optional<std::string>& id) {
  return id && !id->empty() && *id != "auto" && *id != "no";
}

// The first track of `type` with a usable id: its index in the track list.
std::optional<long long> firstTrack(MediaPlayer& player, const std::string& type) {
  // An absent count reads as 0, which skips the loop and reports no track.
  const long long count = integerProperty(player, "track-list/count").value_or(0);
  for (long long i = 0; i < count; ++i) {
    const std::string prefix = "track-list/" + std::to_string(i) + "/";
    // The result is the position in the list, not the track's id, because the later property names
    // are built from it, such as "track-list/1/codec" for i = 1.
    if (player.property(prefix + "type") == type && usableId(player.property(prefix + "id"))) return i;
  }
  return std::nullopt;
}

// One sign is enough to end the wait, so readProbe may run while other values are still missing.
// The duration limit is one microsecond, the least that readProbe keeps.
bool metadataKnown(MediaPlayer& player) {
  return integerProperty(player, "width").value_or(0) >= 1 || integerProperty(player, "height").value_or(0) >= 1 ||
         realProperty(player, "duration").value_or(0) >= 1e-6 || firstTrack(player, "video") ||
         firstTrack(player, "audio");
}

// Blank text becomes absent here, so callers need only one test for "nothing to show".
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string value(trimWhiteSpace(*text));
  if (value.empty()) return std::nullopt;
  return value;
}

// An absent or blank value adds no entry, which lets readProbe drop a section whose map stays
// empty.
void put(std::map<std::string, std::string>& entries, const char* label, const std::optional<std::string>& value) {
  if (auto text = trimmed(value)) entries[label] = *text;
}

// Zero and negative sizes count as unknown: none, 0, 1920, 1280 gives 1920. The caller has read
// every candidate by the time the search starts.
std::optional<std::int64_t> firstPositive(std::initializer_list<std::optional<long long>> values) {
  for (const auto& value : values) {
    if (value && *value > 0) return *value;
  }
  return std::nullopt;
}

// Absent tracks and properties pass through the helpers as none, so a file without audio needs no
// branch of its own for the basic fields.
VideoProbe readProbe(MediaPlayer& player, bool includeSections) {
  VideoProbe probe;
  const auto video = firstTrack(player, "video");
  const auto audio = firstTrack(player, "audio");
  auto track = [&player](const std::optional<long long>& index,
                         const std::string& field) -> std::optional<std::string> {
    if (!index) return std::nullopt;
    return player.property("track-list/" + std::to_string(*index) + "/" + field);
  };
  auto trackReal = [&player](const std::optional<long long>& index, const std::string& field) -> std::optional<double> {
    if (!index) return std::nullopt;
    return realProperty(player, "track-list/" + std::to_string(*index) + "/" + field);
  };
  auto trackInt = [&player](const std::optional<long long>& index, const std::string& field) {
    return index ? integerProperty(player, "track-list/" + std::to_string(*index) + "/" + field) : std::nullopt;
  };

  // The display size is preferred to the stored one, and the demuxer's figure for the track comes
  // last. Width and height fall back independently of each other.
  probe.width = firstPositive({integerProperty(player, "width"), integerProperty(player, "video-params/dw"),
                               integerProperty(player, "video-params/w"), trackInt(video, "demux-w")});
  probe.height = firstPositive({integerProperty(player, "height"), integerProperty(player, "video-params/dh"),
                                integerProperty(player, "video-params/h"), trackInt(video, "demux-h")});
  const double seconds = realProperty(player, "duration").value_or(0);
  // The fraction of a microsecond is cut off: 12.3456789 s becomes 12345678. Anything under one
  // microsecond leaves the duration absent.
  if (seconds * 1e6 >= 1) probe.duration = std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6));
  probe.videoCodec = trimmed(track(video, "codec"));
  probe.audioCodec = trimmed(track(audio, "codec"));
  probe.frameRate = formatFrameRate(trackReal(video, "demux-fps"));
  probe.bitrate = formatBitrate(trackReal(video, "demux-bitrate"));
  // The audio track's rate stands in only when the video track yields none.
  if (!probe.bitrate) probe.bitrate = formatBitrate(trackReal(audio, "demux-bitrate"));
  if (!includeSections) return probe;

  if (video) {
    std::map<std::string, std::string> entries;
    auto param = [&player](const char* name) { return player.property(std::string("video-params/") + name); };
    auto paramInt = [&player](const char* name) {
      return integerProperty(player, std::string("video-params/") + name);
    };
    auto paramReal = [&player](const char* name) { return realProperty(player, std::string("video-params/") + name); };
    put(entries, "Bitrate", formatBitrate(trackReal(video, "demux-bitrate")));
    put(entries, "Chroma location", param("chroma-location"));
    put(entries, "Codec", track(video, "codec"));
    put(entries, "Color levels", param("colorlevels"));
    put(entries, "Color matrix", param("colormatrix"));
    put(entries, "Decoder", track(video, "decoder-desc"));
    put(entries, "Display aspect ratio", formatAspect(paramReal("aspect")));
    put(entries, "Display size", formatDimensions(paramInt("dw"), paramInt("dh")));
    put(entries, "Frame rate", formatFrameRate(trackReal(video, "demux-fps")));
    put(entries, "Gamma", param("gamma"));
    put(entries, "Hardware pixel format", param("hw-pixelformat"));
    put(entries, "Language", track(video, "lang"));
    put(entries, "Light", param("light"));
    put(entries, "Pixel aspect ratio", formatAspect(paramReal("par")));
    put(entries, "Pixel format", param("pixelformat"));
    put(entries, "Primaries", param("primaries"));
    // The value is trimmed before the unit is added, since a blank one followed by " deg" would no
    // longer be blank for put. "90" becomes "90 deg".
    if (const auto rotate = trimmed(param("rotate"))) entries["Rotation"] = *rotate + " deg";
    put(entries, "Source size", formatDimensions(paramInt("w"), paramInt("h")));
    put(entries, "Track title", track(video, "title"));
    if (!entries.empty()) probe.sections.push_back({LocalMediaMetadataSectionKind::videoStream, entries});
  }
  if (audio) {
    std::map<std::string, std::string> entries;
    auto param = [&player](const char* name) { return player.property(std::string("audio-params/") + name); };
    auto bitrate = formatBitrate(trackReal(audio, "demux-bitrate"));
    // The player's own audio rate is asked only when the track states none.
    if (!bitrate) bitrate = formatBitrate(realProperty(player, "audio-bitrate"));
    put(entries, "Bitrate", bitrate);
    // A number cannot be blank, so it bypasses put; a reported 0 is listed too.
    if (const auto channels = integerProperty(player, "audio-params/channel-count")) {
      entries["Channel count"] = std::to_string(*channels);
    }
    put(entries, "Channels", param("hr-channels"));
    put(entries, "Codec", track(audio, "codec"));
    put(entries, "Decoder", track(audio, "decoder-desc"));
    put(entries, "Format", param("format"));
    put(entries, "Language", track(audio, "lang"));
    if (const auto rate = trimmed(param("samplerate"))) entries["Sample rate"] = *rate + " Hz";
    put(entries, "Track title", track(audio, "title"));
    if (!entries.empty()) probe.sections.push_back({LocalMediaMetadataSectionKind::audioStream, entries});
  }
  return probe;
}

Task<VideoProbe> probeWith(MediaPlayer& player, const std::filesystem::path& path, bool includeSections,
                           milliseconds metadataWait) {
  // The extractor's locks, except that audio is decoded for its parameters.
  for (const auto& [name, value] : kHiddenPlayerProperties) {
    std::string text(value);
    if (name == "aid") text = "auto";
    // Each property is awaited before the next and all of them before loadfile, so the file is
    // opened with every one in place. An exception here ends the probe with nothing loaded.
    co_await player.setProperty(std::string(name), text, kStepTimeout);
  }
  // The path is made absolute first because a file URI cannot hold a relative one. In libmpv the
  // command returns before the file's metadata is read, hence the polling below.
  co_await player.command({"loadfile", mediaFileUri(std::filesystem::absolute(path)), "replace"}, kStepTimeout);
  GLibTimers timers;
  // The wait starts after the load command and uses the steady clock, which changes of the system
  // time do not move. Running out of time is no error, and a wait of zero reads the player at
  // once.
  const auto end = std::chrono::steady_clock::now() + metadataWait;
  while (!metadataKnown(player) && std::chrono::steady_clock::now() < end) co_await delay(timers, kPollPause);
  co_return readProbe(player, includeSections);
}

}  // namespace

// The path is taken by value so that it lives in this coroutine's frame, where probeWith can refer
// to it across suspensions.
Task<VideoProbe> probeVideoDetails(std::filesystem::path path, bool includeSections, milliseconds metadataWait) {
  if (!MediaPlayerKit::initialize()) throw MediaPlayerError("libmpv is not usable");
  auto player = MediaPlayerKit::create(hiddenPlayerSettings());
  // A coroutine cannot co_await inside a catch handler, so the error is kept here until the player
  // is disposed of and is rethrown afterwards.
  std::exception_ptr error;
  VideoProbe probe;
  try {
    probe = co_await probeWith(*player, path, includeSections, metadataWait);
  } catch (...) {
    error = std::current_exception();
  }
  co_await player->dispose(kDisposalCap);
  if (error) std::rethrow_exception(error);
  co_return probe;
}

}  // namespace lumarex
