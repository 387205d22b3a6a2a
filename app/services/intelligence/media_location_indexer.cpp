/*
 * Runs the location index in two passes over the items: one names positions already stored, the
 * other has a helper process read the remaining photographs. Helper answers arrive as JSON, are
 * checked for shape, parsed into coordinates and given a place name before they are stored. A
 * record without coordinates is a negative, meaning the file is settled and is not read again. The
 * one-time repair of negatives therefore has to come before the stored records are loaded.
 */
#include "services/intelligence/media_location_indexer.hpp"

#include <charconv>
#include <exception>
#include <map>
#include <utility>

#include "core/log.hpp"
#include "media/metadata/position_text.hpp"
#include "repositories/media_location_repository.hpp"
#include "services/intelligence/place_list.hpp"
#include "services/worker/killable_job_kinds.hpp"
#include "services/worker/killable_worker.hpp"

namespace lumarex {

namespace {

using Answers = std::vector<std::optional<std::string>>;

// `paths` is taken by value so that it lives in the coroutine's own frame, while `worker` is only
// referenced and must outlive the task.
Task<std::optional<nlohmann::json>> runPositionChunk(KillableWorker& worker, std::vector<std::string> paths,
                                                     std::chrono::milliseconds deadline) {
  co_return co_await worker.run(std::string(killable_jobs::gpsChunk), nlohmann::json{{"paths", std::move(paths)}},
                                deadline);
}

// The helper's answer when it fits the chunk: a list of one text or null per
// path. Anything else is as good as no answer.
std::optional<Answers> answersFitting(const std::optional<nlohmann::json>& answer, std::size_t paths) {
  // The length must match exactly, because `index` pairs answers with files by position alone.
  if (!answer || !answer->is_array() || answer->size() != paths) return std::nullopt;
  Answers answers;
  answers.reserve(paths);
  for (const auto& entry : *answer) {
    if (entry.is_string()) {
      answers.emplace_back(entry.get<std::string>());
    } else if (entry.is_null()) {
      answers.emplace_back(std::nullopt);
    } else {
      // One entry of another type rejects the whole list, which makes `readChunkKillable` ask for
      // each path alone.
      return std::nullopt;
    }
  }
  return answers;
}

std::optional<double> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12.5x" would yield 12.5. Requiring
  // the end of the text rejects it.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The place names of one run. A name of the list that is not text names no
// place: the position is kept without one, and the run says so once.
class Naming {
 public:
  explicit Naming(std::optional<Gazetteer> list) : list_(std::move(list)) {}

  std::optional<MediaPlaceName> placeAt(const metadata::MediaCoordinates& position) {
    if (!list_) return std::nullopt;
    try {
      const auto place = list_->nearest(position.latitude, position.longitude);
      if (!place) return std::nullopt;
      return place->toPlaceName();
    } catch (const GazetteerNameError&) {
      // The log is written for the first bad name only; later ones in the same run just return no
      // place.
      if (!toldOfBadName_) log::failure("Place left unnamed", std::current_exception());
      toldOfBadName_ = true;
      return std::nullopt;
    }
  }

 private:
  std::optional<Gazetteer> list_;
  bool toldOfBadName_ = false;
};

}  // namespace

PositionChunkJob killablePositionChunkJob(KillableWorker& worker) {
  // The returned job keeps a reference to `worker`, which must outlive every copy of the job.
  return [&worker](std::vector<std::string> paths, std::chrono::milliseconds deadline) {
    return runPositionChunk(worker, std::move(paths), deadline);
  };
}

Task<bool> platformMediaLocationAccess() {
  co_return true;
}

MediaLocationIndexer::MediaLocationIndexer(Services services) : services_(std::move(services)) {}

Task<MediaLocationIndexProgress> MediaLocationIndexer::index(
    std::vector<AlbumMediaItem> items, std::function<bool()> isCancelled,
    std::function<void(MediaLocationIndexProgress)> onProgress) {
  // Both callbacks may be empty: a run without `isCancelled` never stops early, and one without
  // `onProgress` stays silent.
  const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
  const auto report = [&onProgress](MediaLocationIndexProgress progress) {
    if (onProgress) onProgress(progress);
  };
  const bool access = co_await platformMediaLocationAccess();
  // Done before `readAll`, so that files whose negatives are forgotten here show up without a
  // record and are read in this same run.
  if (access) co_await repairNegativesOnce();

  const auto stored = co_await services_.store.readAll(items);
  // The two lists hold pointers into `items`, the coroutine's own copy, so `items` must not change
  // while the run is suspended and resumed.
  std::vector<const AlbumMediaItem*> toName;
  std::vector<const AlbumMediaItem*> toRead;
  for (const AlbumMediaItem& item : items) {
    const auto record = stored.find(MediaLocationRepository::keyFor(item));
    // No record means the file is unread, and a position without a place still needs a name. A
    // negative or a complete record goes into neither list.
    if (record == stored.end()) {
      if (item.type == AlbumMediaType::image && !item.path.empty()) toRead.push_back(&item);
    } else if (record->second.coordinates && !record->second.place) {
      toName.push_back(&item);
    }
  }
  MediaLocationIndexProgress progress{.done = 0, .total = static_cast<int>(toName.size() + toRead.size())};
  if (progress.total == 0) {
    report(progress);
    co_return progress;
  }
  // Loaded only once there is work to do. Without a list the run still stores positions, just
  // unnamed.
  Naming naming(co_await gazetteerOrNull());

  for (std::size_t start = 0; start < toName.size(); start += kChunkSize) {
    if (cancelled()) co_return progress;
    // With chunks of 200, 450 items are handled as 0 to 199, 200 to 399 and 400 to 449.
    const std::size_t end = std::min(toName.size(), start + kChunkSize);
    std::map<std::string, MediaLocation> chunk;
    for (std::size_t i = start; i < end; ++i) {
      ++progress.done;
      std::string key = MediaLocationRepository::keyFor(*toName[i]);
      // Looked up before `key` is moved away below. The reference points into `stored`, and both
      // the record and its coordinates exist, since only such items were put in `toName`.
      const auto& coordinates = stored.at(key).coordinates;
      // A position that still gets no name is written back without one, so it qualifies for naming
      // again in a later run.
      chunk.insert_or_assign(std::move(key), MediaLocation{coordinates, naming.placeAt(*coordinates)});
    }
    co_await services_.store.writeAll(std::move(chunk));
    report(progress);
  }

  for (std::size_t start = 0; start < toRead.size(); start += kChunkSize) {
    if (cancelled()) break;
    const std::size_t end = std::min(toRead.size(), start + kChunkSize);
    std::vector<std::string> paths;
    paths.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) paths.push_back(toRead[i]->path);
    const Answers answers = co_await readChunkKillable(paths);
    std::map<std::string, MediaLocation> chunk;
    for (std::size_t i = start; i < end; ++i) {
      // Counted before the answer is looked at, so a skipped file also moves the progress on.
      ++progress.done;
      const std::optional<std::string>& answer = answers[i - start];
      std::string key = MediaLocationRepository::keyFor(*toRead[i]);
      // Not read this time: tried again next run.
      if (answer == metadata::kUnreadablePosition) continue;
      // Even alone the file overran: a negative, so it is never tried again.
      if (answer == kTimedOut) {
        chunk.insert_or_assign(std::move(key), MediaLocation{});
        continue;
      }
      if (const auto position = answer ? parsePair(*answer) : std::nullopt) {
        chunk.insert_or_assign(std::move(key), MediaLocation{position, naming.placeAt(*position)});
      } else if (access) {
        // Reached when the helper found no position or its text is not a valid pair. Without
        // access no negative is written, since an empty answer would then not show that the
        // photograph has no position.
        chunk.insert_or_assign(std::move(key), MediaLocation{});
      }
    }
    co_await services_.store.writeAll(std::move(chunk));
    report(progress);
  }
  // After a stop, `done` stays below `total`.
  co_return progress;
}

Task<std::vector<std::optional<std::string>>> MediaLocationIndexer::readChunkKillable(std::vector<std::string> paths) {
  const std::size_t count = paths.size();
  // `paths` is passed as a copy, because the fallback below needs it again if this answer is
  // unusable.
  auto answer = co_await services_.readChunk(paths, exifWorkerDeadline(static_cast<int>(count)));
  if (auto answers = answersFitting(answer, count)) co_return std::move(*answers);
  // One file held the helper up, or it failed: each file alone, so only
  // that one is lost.
  Answers answers;
  answers.reserve(count);
  for (std::string& path : paths) {
    // The calls are awaited one after another, each with the deadline for a single file. A full
    // chunk of 200 can thus take 201 helper calls.
    auto single = answersFitting(co_await services_.readChunk({std::move(path)}, exifWorkerDeadline(1)), 1);
    // A usable answer may itself be none, meaning no position. Only a missing or misshapen one
    // becomes `kTimedOut`, which `index` stores as a negative.
    answers.push_back(single ? std::move(single->front()) : std::optional<std::string>(kTimedOut));
  }
  co_return answers;
}

std::optional<metadata::MediaCoordinates> MediaLocationIndexer::parsePair(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // The text is split at the first comma, and both halves must be numbers throughout: "48.2,16.4"
  // gives 48.2 and 16.4, while "1,2,3" fails because "2,3" is no number.
  const auto latitude = decimal(text.substr(0, comma));
  const auto longitude = decimal(text.substr(comma + 1));
  if (!latitude || !longitude) return std::nullopt;
  return metadata::MediaCoordinates{*latitude, *longitude};
}

Task<std::optional<Gazetteer>> MediaLocationIndexer::gazetteerOrNull() {
  co_return co_await services_.placeList.get();
}

Task<void> MediaLocationIndexer::repairNegativesOnce() {
  std::exception_ptr error;
  try {
    auto preferences = co_await services_.openPreferences();
    // A flag that was never stored counts as not repaired.
    if (preferences->getBool(kNegativesRepairedKey).value_or(false)) co_return;
    co_await services_.store.forgetNegatives();
    // Set last: if forgetting the negatives throws, this line is skipped and the flag stays unset
    // for another attempt.
    co_await preferences->set(kNegativesRepairedKey, PreferenceValue(true));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) log::failure("Stored negatives not repaired", error);
}

}  // namespace lumarex
