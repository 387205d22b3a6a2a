/*
 * Turns album folders into media items, summaries and capture times. Disk work goes to the I/O
 * lane, where a folder walk yields the files that pass a name filter. For listings and streams,
 * processBatch scans each batch in parallel shares for dates in names and video containers, then
 * sends the images still undated to the image job in one call. A listing is sorted once all its
 * slices are done, while a stream hands out batches in walk order. scanDirectory takes dates from
 * names alone, and its candidates can go to readCaptureDates for the slower reads.
 */
#include "repositories/albums/album_storage_backend_io.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/on_worker.hpp"
#include "media/metadata/capture_time.hpp"
#include "media/metadata/media_dates.hpp"
#include "models/album_placeholders.hpp"
#include "models/media_kinds.hpp"
#include "models/media_order.hpp"
#include "repositories/albums/folder_walk.hpp"

// The reading side of the storage backend: walking album folders into media
// items, folder summaries and capture times.
namespace lumarex {
namespace {

using localtime::Moment;

// None means the file is no album media, because it has no extension or one in neither list. The
// filters, the scan and the summary all decide by this one answer.
std::optional<AlbumMediaType> albumMediaTypeFor(std::string_view name) {
  auto extension = pathExtension(name);
  if (!extension) return std::nullopt;
  if (std::ranges::find(kAlbumImageExtensions, *extension) != kAlbumImageExtensions.end()) {
    return AlbumMediaType::image;
  }
  if (std::ranges::find(kAlbumVideoExtensions, *extension) != kAlbumVideoExtensions.end()) {
    return AlbumMediaType::video;
  }
  return std::nullopt;
}

// The item listings report visible album media files only.
bool isListedMediaName(std::string_view name, bool) {
  return !name.starts_with('.') && albumMediaTypeFor(name).has_value();
}

// The summary also needs the empty-album marker and the other visible files.
bool isSummarisedName(std::string_view name, bool topLevel) {
  // The marker starts with a dot, so the first test alone would drop it. The second lets it
  // through only directly inside the album; one in a subfolder stays hidden.
  return !name.starts_with('.') || (topLevel && name == ".nomedia");
}

// A candidate after its scan: the capture time from its name or, for a
// video, its container.
struct ScannedFile {
  // Position in the batch, which lets processBatch put the results of interleaved shares back into
  // walk order.
  std::size_t index = 0;
  AlbumMediaType type = AlbumMediaType::image;
  std::optional<Moment> takenAt;
};

// Gives none for a file that is not media or whose scan throws, so one bad file drops out without
// failing its batch. A date in the name wins, and a video's container is opened only when the name
// has none. An image without a date in its name stays undated here.
std::optional<ScannedFile> scanFile(const WalkedFile& file, std::size_t index, Moment now) {
  try {
    auto type = albumMediaTypeFor(file.relativePath);
    if (!type) return std::nullopt;
    ScannedFile scanned{index, *type, metadata::parseMediaDateFromFileName(pathBaseName(file.path), now)};
    if (!scanned.takenAt && *type == AlbumMediaType::video)
      scanned.takenAt = metadata::readVideoTakenAt(file.path, now);
    return scanned;
  } catch (...) {
    return std::nullopt;
  }
}

// Scans every `stride`-th candidate from `first` on the I/O lane.
Task<std::vector<ScannedFile>> scanShare(std::shared_ptr<const std::vector<WalkedFile>> files, std::size_t first,
                                         std::size_t stride) {
  co_return co_await onWorker(Lane::io, [files, first, stride] {
    const Moment now = metadata::currentMoment();
    std::vector<ScannedFile> scanned;
    // With 20 files and a stride of 8, the share starting at 3 takes files 3, 11 and 19. Shares
    // starting at 0 to 7 thus cover every file exactly once.
    for (std::size_t i = first; i < files->size(); i += stride) {
      if (auto file = scanFile((*files)[i], i, now)) scanned.push_back(*file);
    }
    return scanned;
  });
}

AlbumMediaItem itemFor(const WalkedFile& file, const ScannedFile& scanned, const std::string& albumId,
                       const CaptureDates& imageDates) {
  AlbumMediaItem item;
  item.id = albumMediaItemId(albumId, file.relativePath);
  item.albumId = albumId;
  item.path = file.path;
  item.relativePath = file.relativePath;
  item.fileName = std::string(pathBaseName(file.path));
  item.type = scanned.type;
  item.sizeBytes = file.sizeBytes;
  item.modifiedAt = file.modifiedAt;
  item.takenAt = scanned.takenAt;
  if (!item.takenAt) {
    // Keyed by full path. The entry may itself hold none, and an undated video has no entry, so
    // both leave the item without a capture time.
    if (auto found = imageDates.find(file.path); found != imageDates.end()) item.takenAt = found->second;
  }
  item.aspectRatio = aspectRatioForSeed(file.relativePath);
  return item;
}

// Equal modification times fall back to the folded file name. The stable sort leaves files that
// tie on both in walk order.
void sortItems(std::vector<AlbumMediaItem>& items) {
  std::ranges::stable_sort(items, [](const AlbumMediaItem& a, const AlbumMediaItem& b) {
    if (a.modifiedAt != b.modifiedAt) return a.modifiedAt > b.modifiedAt;
    return compareFoldedNames(a.fileName, b.fileName) < 0;
  });
}

using SharedWalk = std::shared_ptr<FolderWalk>;

// Gives a null pointer when there is no folder to walk, which callers treat as no items.
Task<SharedWalk> openWalk(std::string folderPath, FolderWalk::Filter filter, std::stop_token stop = {}) {
  co_return co_await onWorker(
      Lane::io,
      [folderPath = std::move(folderPath), filter = std::move(filter)]() -> SharedWalk {
        return FolderWalk::open(folderPath, filter);
      },
      WorkerOptions{.stop = std::move(stop)});
}

}  // namespace

bool videoContainerHasCaptureTime(std::string_view path) {
  auto extension = pathExtension(path);
  return extension && (*extension == ".mp4" || *extension == ".m4v" || *extension == ".mov" || *extension == ".3gp");
}

double AlbumStorageBackend::aspectRatioForSeed(std::string_view seed) {
  // The namespace qualifier is needed: an unqualified call would find this member first and
  // recurse without end.
  return lumarex::aspectRatioForSeed(seed);
}

std::uint32_t AlbumStorageBackend::accentColorForSeed(std::string_view seed) {
  return lumarex::accentColorForSeed(seed);
}

IoAlbumStorageBackend::IoAlbumStorageBackend(Options options) : options_(std::move(options)) {}

// An empty list gives an empty map without calling the job. None is kept for a missing job or an
// answer that is not a list, so callers can tell "nothing to read" from "could not read".
Task<std::optional<CaptureDates>> IoAlbumStorageBackend::readImageTakenAtInWorker(std::vector<std::string> paths) {
  if (paths.empty()) co_return CaptureDates{};
  if (!options_.imageTakenAt) co_return std::nullopt;
  // This copy lives in the coroutine's frame, so the callable stays alive while its answer is
  // awaited.
  auto job = options_.imageTakenAt;
  auto answer = co_await job(paths);
  if (!answer || !answer->is_array()) co_return std::nullopt;
  CaptureDates dates;
  // Answers match paths by position. If three paths get two answers, the third path has no entry;
  // surplus answers are ignored.
  const std::size_t count = std::min(paths.size(), answer->size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& value = (*answer)[i];
    std::optional<Moment> takenAt;
    // Null, fractions and text all leave the time as none, yet the path still gets its entry.
    if (value.is_number_integer()) takenAt = Moment(std::chrono::microseconds(value.get<std::int64_t>()));
    dates.emplace(std::move(paths[i]), takenAt);
  }
  co_return dates;
}

// Items come back in walk order and may be fewer than the candidates, since files that failed
// their scan are left out.
Task<std::vector<AlbumMediaItem>> IoAlbumStorageBackend::processBatch(std::vector<WalkedFile> candidates,
                                                                      std::string albumId) {
  auto files = std::make_shared<const std::vector<WalkedFile>>(std::move(candidates));
  // Three files make three shares, so no share is empty; an empty batch makes none.
  const std::size_t shares = std::min(kConcurrentScans, files->size());
  std::vector<Task<std::vector<ScannedFile>>> scans;
  scans.reserve(shares);
  for (std::size_t share = 0; share < shares; ++share) {
    scans.push_back(scanShare(files, share, shares));
    // Every share is started before the first one is awaited, so that they can overlap.
    scans.back().start();
  }
  std::vector<std::optional<ScannedFile>> scanned(files->size());
  for (auto& scan : scans) {
    // Each index belongs to one share and this loop runs in the coroutine itself, so no slot is
    // written twice and no lock is needed.
    for (auto& file : co_await std::move(scan)) scanned[file.index] = file;
  }

  std::vector<std::string> undatedImages;
  for (const auto& file : scanned) {
    if (file && file->type == AlbumMediaType::image && !file->takenAt)
      undatedImages.push_back((*files)[file->index].path);
  }
  auto imageDates = co_await readImageTakenAtInWorker(std::move(undatedImages));
  const CaptureDates noDates;

  std::vector<AlbumMediaItem> items;
  items.reserve(files->size());
  for (const auto& file : scanned) {
    // When the image job gave no answer the items are still built, only without those capture
    // times.
    if (file) items.push_back(itemFor((*files)[file->index], *file, albumId, imageDates ? *imageDates : noDates));
  }
  co_return items;
}

Task<std::vector<AlbumMediaItem>> IoAlbumStorageBackend::listMediaItems(std::string albumId, std::string folderPath) {
  auto walk = co_await openWalk(folderPath, isListedMediaName);
  if (!walk) co_return std::vector<AlbumMediaItem>{};
  auto candidates = co_await onWorker(Lane::io, [walk] { return walk->rest(); });
  walk.reset();
  std::vector<AlbumMediaItem> items;
  items.reserve(candidates.size());
  // 150 candidates go through as 64, 64 and 22. Slices run one after another, which bounds both
  // the scans in flight and the paths in one image job call.
  for (std::size_t start = 0; start < candidates.size(); start += kSliceSize) {
    const auto end = std::min(candidates.size(), start + kSliceSize);
    // Moving the elements out leaves the size of candidates unchanged, so the loop's bounds still
    // hold.
    std::vector<WalkedFile> slice(std::make_move_iterator(candidates.begin() + static_cast<std::ptrdiff_t>(start)),
                                  std::make_move_iterator(candidates.begin() + static_cast<std::ptrdiff_t>(end)));
    auto sliceItems = co_await processBatch(std::move(slice), albumId);
    std::ranges::move(sliceItems, std::back_inserter(items));
  }
  sortItems(items);
  co_return items;
}

Stream<std::vector<AlbumMediaItem>> IoAlbumStorageBackend::streamMediaItemBatches(std::string albumId,
                                                                                  std::string folderPath) {
  return Stream<std::vector<AlbumMediaItem>>([this, albumId = std::move(albumId), folderPath = std::move(folderPath)](
                                                 StreamSink<std::vector<AlbumMediaItem>> sink) -> Task<void> {
    const WorkerOptions options{.stop = sink.stopToken()};
    auto walk = co_await openWalk(folderPath, isListedMediaName, sink.stopToken());
    if (!walk) co_return;
    std::size_t limit = kFirstBatchSize;
    bool more = true;
    while (more) {
      auto gathered = co_await onWorker(
          Lane::io,
          [walk, limit] {
            std::vector<WalkedFile> batch;
            batch.reserve(limit);
            const bool more = walk->next(batch, limit);
            return std::make_pair(std::move(batch), more);
          },
          options);
      // The last round may bring files together with false, so its batch is processed before the
      // loop tests this.
      more = gathered.second;
      // The listing closes as soon as the listener has gone.
      if (sink.cancelled()) co_return;
      if (!gathered.first.empty()) {
        auto items = co_await processBatch(std::move(gathered.first), albumId);
        // processBatch takes no stop token and runs to its end, so a listener that left meanwhile
        // is noticed here.
        if (sink.cancelled()) co_return;
        if (!items.empty()) sink.add(std::move(items));
      }
      // The first round asks for at most 40 files, so something can be shown early; later rounds
      // ask for 64.
      limit = kSliceSize;
    }
  });
}

Task<AlbumDirectoryStats> IoAlbumStorageBackend::scanDirectory(std::string folderPath) {
  co_return co_await onWorker(Lane::io, [folderPath = std::move(folderPath)] {
    const Moment now = metadata::currentMoment();
    AlbumDirectoryStats stats;
    auto walk = FolderWalk::open(folderPath, isSummarisedName);
    if (!walk) {
      // An absent folder reports the time of the scan and leaves coverCandidates as none, whereas
      // an existing folder without media gets an empty list.
      stats.updatedAt = now;
      return stats;
    }
    stats.updatedAt = walk->rootModifiedAt();
    bool markerSeen = false;
    bool otherFileSeen = false;
    std::vector<AlbumCoverCandidate> candidates;
    for (auto& file : walk->rest()) {
      // Must come before the type test, which would count the marker as another file and keep
      // markedEmptyAlbum false.
      if (file.topLevel && file.relativePath == ".nomedia") {
        markerSeen = true;
        continue;
      }
      auto type = albumMediaTypeFor(file.relativePath);
      if (!type) {
        otherFileSeen = true;
        continue;
      }
      AlbumCoverCandidate candidate;
      candidate.fileName = std::string(pathBaseName(file.path));
      candidate.takenAt = metadata::parseMediaDateFromFileName(candidate.fileName, now);
      // Settled means a further read could add nothing: the name gave a date, or the video's
      // container cannot carry one. An image without a dated name stays unsettled.
      candidate.takenAtSettled =
          candidate.takenAt.has_value() || (*type == AlbumMediaType::video && !videoContainerHasCaptureTime(file.path));
      // The path is moved only after the name and the container test have read it.
      candidate.path = std::move(file.path);
      candidate.type = *type;
      candidate.sizeBytes = file.sizeBytes;
      candidate.modifiedAt = file.modifiedAt;
      ++stats.itemCount;
      ++(*type == AlbumMediaType::image ? stats.imageCount : stats.videoCount);
      stats.storageBytes += file.sizeBytes;
      stats.updatedAt = std::max(stats.updatedAt, file.modifiedAt);
      candidates.push_back(std::move(candidate));
    }
    // Ranks by the times known so far, those from file names, and has to run before candidates is
    // moved into the summary.
    if (auto first =
            firstInAlbumOrder(candidates, SortDirection::descending, AlbumMediaSortField::dateTakenThenModified)) {
      stats.previewPath = first->path;
    }
    stats.markedEmptyAlbum = stats.itemCount == 0 && markerSeen && !otherFileSeen;
    stats.coverCandidates = std::move(candidates);
    return stats;
  });
}

Task<std::optional<CaptureDates>> IoAlbumStorageBackend::readCaptureDates(std::vector<AlbumCoverCandidate> candidates) {
  auto read = co_await onWorker(Lane::io, [candidates = std::move(candidates)] {
    const Moment now = metadata::currentMoment();
    std::pair<CaptureDates, std::vector<std::string>> found;
    for (const auto& candidate : candidates) {
      if (auto named = metadata::parseMediaDateFromFileName(candidate.fileName, now)) {
        found.first[candidate.path] = named;
      } else if (candidate.type == AlbumMediaType::video) {
        found.first[candidate.path] = metadata::readVideoTakenAt(candidate.path, now);
      } else {
        found.second.push_back(candidate.path);
      }
    }
    return found;
  });
  auto images = co_await readImageTakenAtInWorker(std::move(read.second));
  // Times already found in names and videos are given up too, so a caller never takes a failed
  // read for images without dates. With no undated images the map is empty, not none, and the call
  // succeeds even without an image job.
  if (!images) co_return std::nullopt;
  for (auto& [path, takenAt] : *images) read.first[path] = takenAt;
  co_return std::move(read.first);
}

}  // namespace lumarex
