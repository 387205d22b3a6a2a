/*
 * Gathers the details of one image or video from its record, its file and its content. The public
 * loaders all end in loadPlatformLocalMediaDetails, which reads the file's size and time on the
 * I/O lane and then hands over to a worker job for images or a probe for videos. When a step
 * yields nothing usable, fallbackMediaDetails builds the answer from what is known by then.
 * Nothing is kept between calls.
 */
#include "services/media_details/local_media_details_loader.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "core/on_worker.hpp"
#include "media/metadata/image_details_parse.hpp"
#include "media/video/video_details_probe.hpp"
#include "services/worker/killable_job_kinds.hpp"
#include "services/worker/killable_worker.hpp"

namespace lumarex {
namespace {

struct FileFacts {
  std::int64_t size = 0;
  localtime::Moment modified{};
};

// Blocks on the file system, so it is run through onWorker. stat follows symbolic links, so the
// facts are those of the target; an empty path or a failed stat gives none.
std::optional<FileFacts> fileFacts(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Widened to 64 bits before multiplying. 12 s and 345,678,999 ns give 12,345,678 µs; the rest of
  // the last microsecond is cut off.
  const auto micros = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000 + info.st_mtim.tv_nsec / 1000;
  return FileFacts{static_cast<std::int64_t>(info.st_size), localtime::Moment(std::chrono::microseconds(micros))};
}

Task<LocalMediaDetails> imageDetails(LocalMediaSource source, FileFacts facts, bool includeSections,
                                     std::chrono::milliseconds deadline) {
  const metadata::ImageDetailsRequest request{
      .fileName = source.fileName,
      .path = source.path,
      .sizeBytes = facts.size,
      .modified = facts.modified,
      .takenAt = source.takenAt,
      .includeSections = includeSections,
  };
  // The request and the answer travel as JSON. An empty answer skips the block below and ends in
  // the fallback.
  const auto answer =
      co_await runPlatformKillableWorker(std::string(killable_jobs::imageDetails), request.toJson(), deadline);
  if (answer) {
    try {
      co_return LocalMediaDetails::fromJson(*answer);
    } catch (const nlohmann::json::exception&) {
      // A garbled answer is no answer.
    }
  }
  co_return fallbackMediaDetails(source, facts.size, facts.modified);
}

Task<LocalMediaDetails> videoDetails(LocalMediaSource source, FileFacts facts, bool includeSections,
                                     std::chrono::milliseconds metadataWait) {
  try {
    const auto probe = co_await probeVideoDetails(source.path, includeSections, metadataWait);
    // The fallback is the base, so what the probe doesn't deliver, such as the file's size and
    // time, is already filled in. The assignments below then replace its values with whatever the
    // probe returned.
    auto details = fallbackMediaDetails(source, facts.size, facts.modified);
    details.width = probe.width;
    details.height = probe.height;
    details.duration = probe.duration;
    details.videoCodec = probe.videoCodec;
    details.audioCodec = probe.audioCodec;
    details.frameRate = probe.frameRate;
    details.bitrate = probe.bitrate;
    details.sections = probe.sections;
    co_return details;
  } catch (...) {
    // The fallback is built afresh, so nothing half filled in by the try block gets out. It needs
    // no co_await, which a handler may not contain.
    co_return fallbackMediaDetails(source, facts.size, facts.modified);
  }
}

}  // namespace

// The record's size and time go into the "recorded" fields, which stand in only when the file
// can't be read. An item of any type but video is handled as an image.
LocalMediaSource mediaSourceOf(AlbumMediaItem item) {
  return LocalMediaSource{
      .fileName = item.fileName,
      .path = item.path,
      .recordedSizeBytes = item.sizeBytes,
      .recordedModifiedAt = item.modifiedAt,
      .takenAt = item.takenAt,
      .isVideo = item.type == AlbumMediaType::video,
  };
}

Task<LocalMediaDetails> loadPlatformLocalMediaDetails(LocalMediaSource source, bool includeSections,
                                                      std::chrono::milliseconds imageDeadline,
                                                      std::chrono::milliseconds videoMetadataWait) {
  // The path is copied into the lambda, so the worker thread doesn't depend on this coroutine's
  // `source`.
  const auto facts = co_await onWorker(Lane::io, [path = source.path] { return fileFacts(path); });
  // Without a file to stat, neither the worker job nor the probe is started.
  if (!facts) co_return fallbackMediaDetails(source, source.recordedSizeBytes, source.recordedModifiedAt);
  if (source.isVideo) co_return co_await videoDetails(source, *facts, includeSections, videoMetadataWait);
  co_return co_await imageDetails(source, *facts, includeSections, imageDeadline);
}

// Only the image deadline can be chosen here; videos get the default wait, kVideoMetadataWait.
Task<LocalMediaDetails> loadLocalMediaDetails(AlbumMediaItem item, bool includeMetadataSections,
                                              std::chrono::milliseconds imageDeadline) {
  auto source = mediaSourceOf(item);
  co_return co_await loadPlatformLocalMediaDetails(std::move(source), includeMetadataSections, imageDeadline);
}

// Passes false for the sections, which reaches the image request or the video probe, so they
// aren't asked for.
Task<LocalMediaDetails> loadLocalMediaSummaryDetails(AlbumMediaItem item) {
  auto source = mediaSourceOf(item);
  co_return co_await loadPlatformLocalMediaDetails(std::move(source), false);
}

// Runs the full load and keeps just the sections, so it costs as much as loading all details.
Task<std::vector<LocalMediaMetadataSection>> loadLocalMediaMetadataSections(AlbumMediaItem item) {
  auto source = mediaSourceOf(item);
  auto details = co_await loadPlatformLocalMediaDetails(std::move(source), true);
  std::vector<LocalMediaMetadataSection> sections;
  std::copy_if(details.sections.begin(), details.sections.end(), std::back_inserter(sections),
               [](const auto& section) { return !section.isEmpty(); });
  // Stable, so sections of one kind keep the order they were found in: kinds 2a, 1, 2b become 1,
  // 2a, 2b.
  std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
  co_return sections;
}

}  // namespace lumarex
