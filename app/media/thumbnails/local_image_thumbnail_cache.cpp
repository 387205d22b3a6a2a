/*
 * Answers which file on disk to show for a source picture or video, making that file in a job when
 * there is none. A look-up goes from the source's descriptor through the tables in memory and the
 * cache folder to a job, which asks with the same key share; jobs wait in one queue, visible ones
 * first, and start as slots come free. After a wait a look-up tests its life token before it
 * touches a member, since the cache may be gone. A generation number tells job results from before
 * a clear from current ones.
 */
#include "media/thumbnails/local_image_thumbnail_cache.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

#include "core/cancelled.hpp"
#include "core/files.hpp"
#include "core/on_worker.hpp"
#include "media/library/file_extensions.hpp"
#include "media/metadata/container_sniffing.hpp"
#include "media/thumbnails/heif_embedded_thumbnail.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Only the first bytes: a display-path check never reads a whole RAW file.
bool headStartsLikeJpeg(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char head[3] = {};
  const bool full = std::fread(head, 1, 3, file) == 3;
  std::fclose(file);
  // A file of fewer than three bytes counts as no JPEG.
  return full && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

Task<IoLocalImageThumbnailCache::Path> decodeStillOnWorker(ThumbnailWorkerRequest request, bool background) {
  co_return co_await onWorker([request] { return generateThumbnailFromPayload(request); },
                              {.priority = background ? Priority::prefetch : Priority::visible});
}

Task<IoLocalImageThumbnailCache::Path> embeddedThumbnailOnWorker(ThumbnailWorkerRequest request, bool background) {
  co_return co_await onWorker([request] { return generateEmbeddedHeifThumbnail(request, platformHeifDecoder()); },
                              {.priority = background ? Priority::prefetch : Priority::visible});
}

// Look-ups carry the stop token of the view that asked; the jobs above get none, because several
// asks may share one job and a single view must not end it.
WorkerOptions lookupOptions(bool background, const std::stop_token& interest) {
  return {.priority = background ? Priority::prefetch : Priority::visible, .stop = interest};
}

// Whoever waits for a job hears of its end even when the job is cut short
// as the cache goes: the waiting look-ups run in the frames of the views
// that asked, and take the cancellation as no answer.
struct AnswerAtLast {
  SharedOutcome<IoLocalImageThumbnailCache::Path> outcome;
  // Also runs when the frame of runJob is destroyed in the middle of a wait, where neither its
  // complete nor its fail was reached.
  ~AnswerAtLast() { outcome.fail(std::make_exception_ptr(Cancelled())); }
};

}  // namespace

fs::path localImageThumbnailCacheDirectory(const fs::path& supportDirectory) {
  return supportDirectory / "image_thumbnails";
}

IoLocalImageThumbnailCache::IoLocalImageThumbnailCache(Options options)
    : options_(std::move(options)), folderIndex_(std::make_shared<CacheFolderIndex>(options_.directory)) {
  // With 0 slots drainQueue would start nothing and asks would wait without end. The lines after
  // this fill in what the options leave open, so the rest of the class can call the clock and the
  // job functions without testing them.
  options_.maxConcurrentJobs = std::max(1, options_.maxConcurrentJobs);
  if (options_.videoFrameGenerators.empty()) options_.videoFrameGenerators.push_back(ffmpegVideoFrameGenerator());
  if (!options_.clock) options_.clock = &systemClock_;
  if (!options_.stillThumbnailJob) options_.stillThumbnailJob = decodeStillOnWorker;
  if (!options_.embeddedThumbnailJob) options_.embeddedThumbnailJob = embeddedThumbnailOnWorker;
  if (!options_.displayProxyJob) {
    options_.displayProxyJob = [](CachedImageDescriptor descriptor, fs::path directory) {
      return generateDisplayProxy(std::move(descriptor), std::move(directory), DisplayProxyTools::platform());
    };
  }
}

IoLocalImageThumbnailCache::~IoLocalImageThumbnailCache() {
  // Turns the life tokens false; a look-up that resumes later sees this and returns before it uses
  // a member.
  life_.revoke();
}

Task<std::optional<std::string>> IoLocalImageThumbnailCache::resolveThumbnailPath(std::string path,
                                                                                  std::stop_token interest) {
  // Numbered before the first wait, so the number tells the order of asking and not how fast the
  // look-ups ran; queueVisible sorts by it.
  const std::uint64_t asked = ++asks_;
  try {
    co_return co_await resolveThumbnail({.path = std::move(path), .interest = std::move(interest), .asked = asked});
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::optional<std::string>> IoLocalImageThumbnailCache::resolveDisplayPath(std::string path,
                                                                                std::stop_token interest) {
  // Drawn from the same counter as the thumbnail asks, since both kinds of job stand in one queue.
  const std::uint64_t asked = ++asks_;
  try {
    co_return co_await resolveDisplay({.path = std::move(path), .interest = std::move(interest), .asked = asked});
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::optional<std::string>> IoLocalImageThumbnailCache::resolveThumbnailPathForHashing(std::string path) {
  const std::uint64_t asked = ++asks_;
  // No catch here, unlike the two above: throwTransient lets a job's error through, so the caller
  // can tell a failure that may pass from a file that has no thumbnail.
  co_return co_await resolveThumbnail({.path = std::move(path), .throwTransient = true, .asked = asked});
}

Task<std::vector<HashingThumbnail>> LocalImageThumbnailCache::resolveThumbnailPathsForHashing(
    std::vector<std::string> paths) {
  std::vector<HashingThumbnail> answers(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    try {
      answers[i].path = co_await resolveThumbnailPathForHashing(paths[i]);
    } catch (...) {
      // Kept in the slot of its own file, so one failure does not end the list and answers[i]
      // always belongs to paths[i].
      answers[i].error = std::current_exception();
    }
  }
  co_return answers;
}

Task<std::vector<HashingThumbnail>> IoLocalImageThumbnailCache::resolveThumbnailPathsForHashing(
    std::vector<std::string> paths) {
  std::vector<HashingThumbnail> answers(paths.size());
  // Marks what is settled. One trip to the worker settles the files that need no job, and the rest
  // go through the single look-up one by one: of 100 paths with 97 thumbnails on disk, three are
  // left for the second pass.
  std::vector<bool> answered(paths.size(), false);
  const LifeToken self = life_.token();
  // The cache went away: what is not answered may be had later.
  const auto abandoned = [&] {
    for (std::size_t i = 0; i < answers.size(); ++i) {
      if (!answered[i]) answers[i].error = std::make_exception_ptr(Cancelled());
    }
    return std::move(answers);
  };
  // What a single look-up would find without a job, for the whole list at
  // once: the source's descriptor, and whether its thumbnail at the current
  // level is on disk (then marked used, as a single look-up does).
  struct Found {
    std::optional<CachedImageDescriptor> descriptor;
    bool onDisk = false;
  };
  bool directoryReady = false;
  try {
    directoryReady = co_await ensureDirectory(true);
  } catch (...) {
    // Each file goes the single way below and gets the error there.
  }
  if (!self) co_return abandoned();
  if (directoryReady && !paths.empty()) {
    // A copy, because updateProfile may replace the member while the worker runs; the cache keys
    // are compared afterwards.
    const LocalImageThumbnailCacheProfile profile = profile_;
    std::vector<Found> found;
    try {
      found = co_await onWorker(
          Lane::io,
          [paths, directory = options_.directory, profile] {
            std::vector<Found> out(paths.size());
            for (std::size_t i = 0; i < paths.size(); ++i) {
              out[i].descriptor = CachedImageDescriptor::fromSource(paths[i]);
              if (!out[i].descriptor) continue;
              const fs::path thumbnail = out[i].descriptor->thumbnailPath(directory, profile);
              out[i].onDisk = isUsableCacheFile(thumbnail);
              if (out[i].onDisk) markUsed(thumbnail);
            }
            return out;
          },
          lookupOptions(false, {}));
    } catch (...) {
      // An empty list fails the size test below, so all the files then go the single way.
      found.clear();
    }
    if (!self) co_return abandoned();
    // A level changed meanwhile: the files found are of the old one.
    if (found.size() == paths.size() && profile_.cacheKey() == profile.cacheKey()) {
      for (std::size_t i = 0; i < paths.size(); ++i) {
        const Found& file = found[i];
        if (!file.descriptor) {
          // Settled with neither path nor error, which is also what the single look-up answers
          // when it gets no descriptor.
          answered[i] = true;
          continue;
        }
        const std::string identity = file.descriptor->identityKey();
        const std::string tableKey = profile.cacheKey() + "|" + identity;
        // The same order as in resolveThumbnail, so both ways agree: a remembered path, then a
        // remembered failure, then the file on disk.
        if (auto it = resolved_.find(tableKey); it != resolved_.end()) {
          answers[i].path = it->second;
        } else if (failedThumbnails_.contains(identity)) {
          answers[i].path.reset();
        } else if (file.onDisk) {
          const std::string thumbnail = file.descriptor->thumbnailPath(options_.directory, profile).string();
          rememberResolved(tableKey, thumbnail);
          answers[i].path = thumbnail;
        } else {
          // Needs a job, so it stays unanswered for the loop below.
          continue;
        }
        answered[i] = true;
      }
    }
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (answered[i]) continue;
    try {
      answers[i].path = co_await resolveThumbnailPathForHashing(paths[i]);
    } catch (...) {
      answers[i].error = std::current_exception();
    }
    answered[i] = true;
    // Tested before the next round, which would call into the cache again.
    if (!self) co_return abandoned();
  }
  co_return answers;
}

Task<bool> IoLocalImageThumbnailCache::ensureDirectory(bool throwTransient) {
  // Success is remembered until clearNow resets the flag; a failure is not, so the next ask tries
  // again. throwTransient chooses between passing the error on and answering false.
  if (directoryCreated_) co_return true;
  const LifeToken self = life_.token();
  try {
    co_await onWorker(Lane::io, [directory = options_.directory] { files::ensurePrivateDirectory(directory); });
  } catch (...) {
    if (throwTransient) throw;
    co_return false;
  }
  if (!self) co_return false;
  directoryCreated_ = true;
  co_return true;
}

void IoLocalImageThumbnailCache::rememberResolved(const std::string& key, const std::string& path) {
  // A key already known keeps its place in the order; only new keys can push out the oldest. With
  // a limit of 3 and A, B, C remembered in that order, storing A again changes no order, and D
  // then removes A.
  if (resolved_.contains(key)) {
    resolved_[key] = path;
    return;
  }
  if (resolved_.size() >= kResolvedPathLimit && !resolvedOrder_.empty()) {
    resolved_.erase(resolvedOrder_.front());
    resolvedOrder_.pop_front();
  }
  resolvedOrder_.push_back(key);
  resolved_.emplace(key, path);
}

// `ask` is a parameter, so it lives in the frame: the steps read it there.
Task<std::optional<std::string>> IoLocalImageThumbnailCache::resolveThumbnail(Ask ask) {
  // Goes from the cheapest answer to the dearest: the tables, the file on disk, the thumbnail
  // embedded in a HEIF file, and last a job that works from the display picture. A later step runs
  // only when the earlier ones gave nothing.
  if (ask.path.empty()) co_return std::nullopt;
  const LifeToken self = life_.token();
  // The look-ups of a view that scrolled away are dropped before they run
  // (the awaiter is cancelled, which the callers take as no answer), and a
  // view's go ahead of prewarming on the file lane.
  const WorkerOptions lookup = lookupOptions(ask.background, ask.interest);
  auto descriptor = co_await onWorker(
      Lane::io, [path = ask.path] { return CachedImageDescriptor::fromSource(path); }, lookup);
  if (!self || !descriptor) co_return std::nullopt;
  // Taken once, so that table key, file name and job key belong to the same level even if
  // updateProfile runs during one of the waits.
  const LocalImageThumbnailCacheProfile profile = profile_;
  const std::string identity = descriptor->identityKey();
  // Paths are remembered per profile and source, failures by the source's identity alone, which is
  // why updateProfile has to empty the failure table.
  const std::string tableKey = profile.cacheKey() + "|" + identity;
  if (auto it = resolved_.find(tableKey); it != resolved_.end()) co_return it->second;
  if (failedThumbnails_.contains(identity)) co_return std::nullopt;
  // Compared after a job has ended: if clear ran meanwhile the numbers differ, and the result
  // stays out of the tables.
  const std::uint64_t generation = generation_;
  if (!co_await ensureDirectory(ask.throwTransient) || !self) co_return std::nullopt;

  const fs::path thumbnail = descriptor->thumbnailPath(options_.directory, profile);
  const bool onDisk = co_await onWorker(
      Lane::io,
      [thumbnail] {
        if (!isUsableCacheFile(thumbnail)) return false;
        markUsed(thumbnail);
        return true;
      },
      lookup);
  if (!self) co_return std::nullopt;
  if (onDisk) {
    rememberResolved(tableKey, thumbnail.string());
    co_return thumbnail.string();
  }

  // A HEIF file that embeds a large enough thumbnail never waits for a
  // full-size decode.
  if (isHighEfficiencyImagePath(ask.path) && !withoutEmbeddedThumbnail_.contains(tableKey)) {
    Result result = jobFor(
        descriptor->thumbnailJobKey(profile), ask.background,
        [this, descriptor = *descriptor, source = ask.path, profile](bool background) {
          return generateEmbeddedThumbnail(descriptor, source, profile, background);
        },
        JobKind::still, ask.interest, ask.asked);
    // Releases a prewarm that waits to go on to its next file: the signal means the job is queued,
    // not that it is done.
    ask.queued.complete(true);
    const JobAnswer answer = co_await answerOf(std::move(result), ask.throwTransient);
    // An error goes into no table, so a later ask tries again; an empty answer from a job that ran
    // is remembered below.
    if (!self || answer.errored) co_return std::nullopt;
    if (answer.path) {
      if (generation == generation_) {
        failedThumbnails_.erase(identity);
        rememberResolved(tableKey, answer.path->string());
      }
      co_return answer.path->string();
    }
    // Skipped because every view that asked went away.
    if (ask.interest.stop_requested()) co_return std::nullopt;
    if (generation == generation_) withoutEmbeddedThumbnail_.insert(tableKey);
  }

  // The whole ask is passed on, number and signal included, so a proxy job queued there takes the
  // same place in the queue and also releases a waiting prewarm.
  auto display = co_await resolveDisplay(ask);
  if (!self) co_return std::nullopt;
  if (!display) {
    if (generation == generation_ && !ask.interest.stop_requested()) failedThumbnails_.insert(identity);
    co_return std::nullopt;
  }

  const std::string jobKey = descriptor->thumbnailJobKey(profile);
  // Decided by the same test on the same path as in generateThumbnail. If the two differed, a
  // frame grab could run uncounted beside another one.
  const JobKind kind = isVideoPath(*display) ? JobKind::video : JobKind::still;
  Result result = jobFor(
      jobKey, ask.background,
      [this, descriptor = *descriptor, displayPath = *display, profile](bool background) {
        return generateThumbnail(descriptor, displayPath, profile, background);
      },
      kind, ask.interest, ask.asked);
  ask.queued.complete(true);
  const JobAnswer answer = co_await answerOf(std::move(result), ask.throwTransient);
  if (!self || answer.errored) co_return std::nullopt;
  const Path& made = answer.path;
  if (!made) {
    // A job skipped because nobody wanted it any more is no failure.
    if (generation == generation_ && !ask.interest.stop_requested()) failedThumbnails_.insert(identity);
    co_return std::nullopt;
  }
  if (generation == generation_) {
    failedThumbnails_.erase(identity);
    rememberResolved(tableKey, made->string());
  }
  co_return made->string();
}

Task<std::optional<std::string>> IoLocalImageThumbnailCache::resolveDisplay(Ask ask) {
  // Hands back the source itself where it can be shown as it is; a proxy is considered only for
  // RAW and HEIF names. A file with a RAW name that begins with FF D8 FF is still shown directly.
  if (ask.path.empty()) co_return std::nullopt;
  const LifeToken self = life_.token();
  const bool raw = isRawImagePath(ask.path);
  const bool heif = isHighEfficiencyImagePath(ask.path);
  struct Look {
    std::optional<CachedImageDescriptor> descriptor;
    bool jpeg = false;
  };
  const Look look = co_await onWorker(
      Lane::io,
      [path = ask.path, raw, heif] {
        Look out;
        out.descriptor = CachedImageDescriptor::fromSource(path);
        // Opens the file for RAW and HEIF names only; other pictures need no more than the
        // descriptor.
        if (out.descriptor && (raw || heif)) out.jpeg = headStartsLikeJpeg(path);
        return out;
      },
      lookupOptions(ask.background, ask.interest));
  if (!self || !look.descriptor) co_return std::nullopt;
  if ((!raw && !heif) || look.jpeg) co_return ask.path;

  const std::string identity = look.descriptor->identityKey();
  // A remembered failure spares another job. This table outlives a change of profile, because the
  // proxy's path and key do not depend on the profile.
  if (failedDisplayProxies_.contains(identity)) co_return std::nullopt;
  const std::uint64_t generation = generation_;
  if (!co_await ensureDirectory(ask.throwTransient) || !self) co_return std::nullopt;
  const fs::path proxy = look.descriptor->displayProxyPath(options_.directory);
  struct Found {
    bool proxy = false;
    bool plainImage = false;
  };
  const Found found = co_await onWorker(Lane::io, [proxy, path = ask.path, heif] {
    Found out;
    if (isUsableCacheFile(proxy)) {
      markUsed(proxy);
      out.proxy = true;
    } else if (heif) {
      // Reached when no usable proxy exists: a file with a HEIF name may hold a JPEG or PNG after
      // all, and then needs none.
      const auto kind = metadata::sniffImageContainer(path);
      out.plainImage = kind == metadata::ImageContainerKind::jpeg || kind == metadata::ImageContainerKind::png;
    }
    return out;
  });
  if (!self) co_return std::nullopt;
  if (found.proxy) co_return proxy.string();
  if (found.plainImage) co_return ask.path;

  const std::string jobKey = look.descriptor->displayProxyKey();
  // A HEIF proxy has a job kind of its own, of which mayStart lets one run at a time; a RAW proxy
  // counts as a still.
  Result result = jobFor(
      jobKey, ask.background,
      [this, descriptor = *look.descriptor](bool) { return options_.displayProxyJob(descriptor, options_.directory); },
      heif ? JobKind::heifProxy : JobKind::still, ask.interest, ask.asked);
  ask.queued.complete(true);
  const JobAnswer answer = co_await answerOf(std::move(result), ask.throwTransient);
  if (!self || answer.errored) co_return std::nullopt;
  const Path& made = answer.path;
  if (!made) {
    // Remembered only when the job gave nothing while this ask still stood and no clear came in
    // between; a skipped job says nothing about the file.
    if (generation == generation_ && !ask.interest.stop_requested()) failedDisplayProxies_.insert(identity);
    co_return std::nullopt;
  }
  failedDisplayProxies_.erase(identity);
  co_return made->string();
}

IoLocalImageThumbnailCache::Result IoLocalImageThumbnailCache::jobFor(std::string key, bool background,
                                                                      std::function<Task<Path>(bool)> task,
                                                                      JobKind kind, std::stop_token interest,
                                                                      std::uint64_t asked) {
  // One job per key: a second ask for work that waits or runs gets the first one's result, and its
  // own task is dropped. Two tiles with the same picture cause one decode.
  if (inFlight_.contains(key)) return joinJob(key, background, std::move(interest), asked);
  return enqueueJob(std::move(key), background, std::move(task), kind, std::move(interest), asked);
}

Task<IoLocalImageThumbnailCache::JobAnswer> IoLocalImageThumbnailCache::answerOf(Result result, bool throwTransient) {
  // Sorts the end of a job into three: a path; no path with errored false, when the job made
  // nothing or was skipped; and errored true, when it failed or was cancelled. Callers put only
  // the middle case into their failure tables, and only after checking that the ask still stands.
  try {
    co_return JobAnswer{co_await result, false};
  } catch (const Cancelled&) {
    // The job went with the cache: no answer, and no error of the job's.
  } catch (...) {
    if (throwTransient) throw;
  }
  co_return JobAnswer{std::nullopt, true};
}

IoLocalImageThumbnailCache::Result IoLocalImageThumbnailCache::joinJob(const std::string& key, bool background,
                                                                       std::stop_token interest, std::uint64_t asked) {
  auto it = inFlight_.find(key);
  if (it == inFlight_.end()) return {};
  const std::shared_ptr<Job> job = it->second;
  ++joined_;
  // An ask that cannot be withdrawn pins the job: drainQueue then runs it without regard to the
  // stop tokens collected from others.
  if (background || !interest.stop_possible()) {
    job->keep = true;
  } else {
    job->interest.push_back(std::move(interest));
  }
  // A view asking now is where the user looks now: a job still waiting
  // (queued by a prewarm, or by a tile that scrolled by earlier) moves up
  // to that ask's place, so the newest scroll position decodes first.
  if (!background) {
    // runJob reads this when it starts the task, so a waiting prewarm also gains the priority of a
    // visible job; for a task already started it changes nothing.
    job->background = false;
    // An older ask may arrive late after slow look-ups: joining with number 5 a job that stands at
    // 8 leaves it at 8.
    job->asked = std::max(job->asked, asked);
    // Taken out and put in again, because queueVisible places only the job it is given and leaves
    // the others where they are. A running job is no longer in the queue and is not moved.
    if (auto queued = std::find(queue_.begin(), queue_.end(), job); queued != queue_.end()) {
      queue_.erase(queued);
      queueVisible(job);
    }
  }
  return job->result;
}

void IoLocalImageThumbnailCache::queueVisible(const std::shared_ptr<Job>& job) {
  // Visible jobs lead the queue, newest ask first; prewarms follow them.
  const auto place = std::find_if(queue_.begin(), queue_.end(), [&job](const std::shared_ptr<Job>& waiting) {
    return waiting->background || waiting->asked < job->asked;
  });
  queue_.insert(place, job);
}

IoLocalImageThumbnailCache::Result IoLocalImageThumbnailCache::enqueueJob(std::string key, bool background,
                                                                          std::function<Task<Path>(bool)> task,
                                                                          JobKind kind, std::stop_token interest,
                                                                          std::uint64_t asked) {
  auto job = std::make_shared<Job>();
  job->asked = asked;
  job->key = key;
  job->background = background;
  job->kind = kind;
  job->task = std::move(task);
  // A prewarm, or an ask whose token can never be stopped, is run in any case. Other jobs stay
  // wanted as long as one of their tokens is not stopped.
  job->keep = background || !interest.stop_possible();
  if (!job->keep) job->interest.push_back(std::move(interest));
  // Visible requests go ahead of all prewarming, the latest ask first: a
  // request whose look-ups took longer (a display proxy first, say) does
  // not overtake the views that asked after it.
  if (background) {
    queue_.push_back(job);
  } else {
    queueVisible(job);
  }
  // Entered before drainQueue, which may drop the job at once and then looks for this entry to
  // remove it.
  inFlight_[key] = job;
  Result result = job->result;
  drainQueue();
  return result;
}

void IoLocalImageThumbnailCache::drainQueue() {
  while (running_ < options_.maxConcurrentJobs) {
    // Takes the first job that may start, not simply the front one, so a job held back by its kind
    // does not block those behind it. With two slots, one frame grab running and a video followed
    // by a still in the queue, the still starts and the video keeps its place.
    auto it = std::find_if(queue_.begin(), queue_.end(), [this](const auto& job) { return mayStart(*job); });
    if (it == queue_.end()) return;
    std::shared_ptr<Job> job = *it;
    queue_.erase(it);
    const bool wanted = job->keep || std::any_of(job->interest.begin(), job->interest.end(),
                                                 [](const std::stop_token& t) { return !t.stop_requested(); });
    if (!wanted) {
      // Every view that asked scrolled away before the job started.
      if (auto entry = inFlight_.find(job->key); entry != inFlight_.end() && entry->second == job)
        inFlight_.erase(entry);
      // Completed with nothing so that whoever still waits gets an answer; the loop then goes on
      // without having used a slot.
      job->result.complete(std::nullopt);
      continue;
    }
    // Counted here and not in runJob, so the loop condition and mayStart take the new job into
    // account on the very next round.
    ++running_;
    if (job->kind == JobKind::video) ++runningVideo_;
    if (job->kind == JobKind::heifProxy) ++runningHeifProxies_;
    tasks_.start(runJob(std::move(job)), "Thumbnail job failed");
  }
}

bool IoLocalImageThumbnailCache::mayStart(const Job& job) const {
  // One frame grab and one HEIF proxy at a time, however many slots there are; stills are held
  // back by maxConcurrentJobs alone.
  switch (job.kind) {
    case JobKind::still:
      return true;
    case JobKind::video:
      return runningVideo_ == 0;
    case JobKind::heifProxy:
      return runningHeifProxies_ == 0;
  }
  return true;
}

Task<void> IoLocalImageThumbnailCache::runJob(std::shared_ptr<Job> job) {
  AnswerAtLast answerAtLast{job->result};
  Path made;
  std::exception_ptr error;
  try {
    made = co_await job->task(job->background);
  } catch (...) {
    // Kept for later instead of leaving the coroutine, because the entry and the slots below have
    // to be given back after a failure too.
    error = std::current_exception();
  }
  if (error) {
    job->result.fail(error);
  } else {
    job->result.complete(made);
  }
  // Keeps the folder index in step with the disk: files made are added here, trim takes out the
  // deleted ones and clearNow resets it.
  if (made) folderIndex_->added(made->filename().string());
  // The pointer is compared because clearNow empties the table while jobs run: a newer job may
  // hold the same key by now, and its entry must stay.
  if (auto entry = inFlight_.find(job->key); entry != inFlight_.end() && entry->second == job) inFlight_.erase(entry);
  // The slots are given back before drainQueue runs, which would otherwise find them taken and
  // leave the waiting jobs until a later ask.
  --running_;
  if (job->kind == JobKind::video) --runningVideo_;
  if (job->kind == JobKind::heifProxy) --runningHeifProxies_;
  if (!error && made) scheduleTrim();
  if (!queue_.empty()) drainQueue();
}

Task<IoLocalImageThumbnailCache::Path> IoLocalImageThumbnailCache::existingThumbnail(
    const CachedImageDescriptor& descriptor, const LocalImageThumbnailCacheProfile& profile) {
  const fs::path directory = options_.directory;
  const fs::path thumbnail = descriptor.thumbnailPath(directory, profile);
  // Looks once more when the job runs, since the file may have appeared while the job waited in
  // the queue. If it has not, the folder is made sure of and obsolete variants of the same source
  // are deleted before a new one is written.
  const bool ready = co_await onWorker(Lane::io, [thumbnail, directory, descriptor, index = folderIndex_] {
    if (isUsableCacheFile(thumbnail)) return true;
    files::ensurePrivateDirectory(directory);
    deleteObsoleteSourceVariants(directory, descriptor.sourceHash, descriptor.sourceVersionPrefix(), index.get());
    return false;
  });
  if (ready) co_return thumbnail;
  co_return std::nullopt;
}

ThumbnailWorkerRequest IoLocalImageThumbnailCache::workerRequest(const CachedImageDescriptor& descriptor,
                                                                 std::string decodeSourcePath,
                                                                 const LocalImageThumbnailCacheProfile& profile) const {
  // decodeSourcePath is the display picture for a still decode and the source itself for an
  // embedded thumbnail. The other fields come from descriptor and profile, so both ways aim at the
  // same cache file.
  return ThumbnailWorkerRequest{
      .decodeSourcePath = std::move(decodeSourcePath),
      .cacheDirectoryPath = options_.directory.string(),
      .cacheFileName = descriptor.thumbnailFileName(profile),
      .sourceHash = descriptor.sourceHash,
      .sourceVersionPrefix = descriptor.sourceVersionPrefix(),
      .thumbnailVariantPrefix = descriptor.thumbnailVariantPrefix(profile),
      .longestSide = profile.longestSide,
      .jpegQuality = profile.jpegQuality,
      .folderIndex = folderIndex_,
  };
}

Task<IoLocalImageThumbnailCache::Path> IoLocalImageThumbnailCache::generateThumbnail(
    CachedImageDescriptor descriptor, std::string displayPath, LocalImageThumbnailCacheProfile profile,
    bool background) {
  if (auto ready = co_await existingThumbnail(descriptor, profile)) co_return ready;
  // Videos get their frame through the configured generators; other files go to the still job,
  // which receives the priority the job had when it started.
  if (isVideoPath(displayPath)) {
    co_return co_await generateVideoThumbnail(displayPath, descriptor.thumbnailPath(options_.directory, profile),
                                              profile, options_.videoFrameGenerators);
  }
  co_return co_await options_.stillThumbnailJob(workerRequest(descriptor, std::move(displayPath), profile), background);
}

Task<IoLocalImageThumbnailCache::Path> IoLocalImageThumbnailCache::generateEmbeddedThumbnail(
    CachedImageDescriptor descriptor, std::string sourcePath, LocalImageThumbnailCacheProfile profile,
    bool background) {
  if (auto ready = co_await existingThumbnail(descriptor, profile)) co_return ready;
  co_return co_await options_.embeddedThumbnailJob(workerRequest(descriptor, std::move(sourcePath), profile),
                                                   background);
}

void IoLocalImageThumbnailCache::scheduleTrim() {
  if (++jobsSinceTrim_ < kJobsPerTrim) return;
  // Starts again even when a trim is still running: that turn is passed over, and the next one
  // comes kJobsPerTrim finished jobs later.
  jobsSinceTrim_ = 0;
  if (trimRunning_) return;
  trimRunning_ = true;
  tasks_.start(trim(), "Thumbnail cache trim failed");
}

Task<void> IoLocalImageThumbnailCache::trim() {
  std::vector<fs::path> deleted;
  try {
    deleted = co_await onWorker(Lane::io, [directory = options_.directory, now = options_.clock->now()] {
      return trimCacheDirectory(directory, now);
    });
  } catch (...) {
  }
  // Reached after a failed trim as well, because the error is swallowed above; if the flag stayed
  // set, no later trim would start.
  trimRunning_ = false;
  if (deleted.empty()) co_return;
  std::set<std::string> gone;
  for (const auto& path : deleted) {
    folderIndex_->removed(path.filename().string());
    gone.insert(path.string());
  }
  for (auto it = resolvedOrder_.begin(); it != resolvedOrder_.end();) {
    // A remembered path is handed out without a look at the disk, so paths of deleted files have
    // to go. Map and order list lose the key together, as rememberResolved evicts by the front of
    // the list.
    if (gone.contains(resolved_[*it])) {
      resolved_.erase(*it);
      it = resolvedOrder_.erase(it);
    } else {
      ++it;
    }
  }
}

Task<void> IoLocalImageThumbnailCache::prewarmOne(std::string path, Queued queued, std::shared_ptr<int> remaining,
                                                  SharedOutcome<bool> done) {
  try {
    co_await resolveThumbnail({.path = std::move(path), .background = true, .queued = queued});
  } catch (...) {
  }
  // Needed for look-ups that queued no job, such as a hit in a table or on disk, or an error:
  // prewarm would otherwise wait at this file without end.
  queued.complete(true);
  if (--*remaining == 0) done.complete(true);
}

Task<void> IoLocalImageThumbnailCache::prewarmThumbnails(std::vector<LocalImagePrewarmRequest> requests) {
  try {
    // Runs among the cache's own tasks, so that it ends with the cache instead of outliving it.
    co_await tasks_.run(prewarm(std::move(requests)), "Thumbnail prewarm failed");
  } catch (const Cancelled&) {
    // The cache went first: nothing is left to make.
  }
}

Task<void> IoLocalImageThumbnailCache::prewarm(std::vector<LocalImagePrewarmRequest> requests) {
  const std::string key = profile_.cacheKey();
  std::set<std::string> seen;
  std::vector<std::string> paths;
  for (auto& request : requests) {
    // Skips empty paths and repeats. The key is the same for the whole call, so two requests are
    // equal when their paths are.
    if (request.path.empty() || !seen.insert(request.path + "|" + key).second) continue;
    paths.push_back(std::move(request.path));
  }
  if (paths.empty()) co_return;
  // Holds the full number before the first file starts. Counted up one by one, it could fall to
  // zero after the first file and end the wait below too early.
  auto remaining = std::make_shared<int>(int(paths.size()));
  SharedOutcome<bool> done;
  for (auto& path : paths) {
    Queued queued;
    tasks_.start(prewarmOne(std::move(path), queued, remaining, done), "Thumbnail prewarm failed");
    // Waits until this file has queued a job or turned out to need none, so the files' first jobs
    // enter the queue in the order of the requests, without waiting for them to finish.
    co_await queued;
  }
  co_await done;
}

void IoLocalImageThumbnailCache::updateProfile(const LocalImageThumbnailCacheProfile& profile) {
  // The same level again keeps the tables, so a repeated setting costs no new look-ups.
  if (profile.cacheKey() == profile_.cacheKey()) return;
  profile_ = profile;
  // A source that gave nothing at the old level gets another chance at the new one, and the
  // remembered paths are of files at the old level.
  failedThumbnails_.clear();
  withoutEmbeddedThumbnail_.clear();
  resolved_.clear();
  resolvedOrder_.clear();
}

Task<LocalImageThumbnailCacheStatus> IoLocalImageThumbnailCache::getStatus() {
  co_return co_await onWorker(Lane::io, [directory = options_.directory] { return cacheDirectoryStatus(directory); });
}

Task<void> IoLocalImageThumbnailCache::clear() {
  return tasks_.run(clearNow(), "Clearing the thumbnail cache failed");
}

Task<void> IoLocalImageThumbnailCache::clearNow() {
  // If the folder cannot be read or removed, the exception leaves from here and the tables below
  // stay as they were.
  co_await onWorker(Lane::io, [directory = options_.directory, index = folderIndex_] {
    std::error_code error;
    // A folder that does not exist sets no error; there is then nothing to remove, and only the
    // index is reset.
    const bool there = std::filesystem::exists(directory, error);
    if (error) throw std::filesystem::filesystem_error("Cannot read the thumbnail cache", directory, error);
    if (there) std::filesystem::remove_all(directory);
    index->reset();
  });
  // The folder is gone, so the next look-up that needs it has to create it again.
  directoryCreated_ = false;
  ++generation_;
  // Forgets the jobs without stopping them: they still finish for those who wait, while a new ask
  // for the same key starts a job of its own.
  inFlight_.clear();
  failedThumbnails_.clear();
  failedDisplayProxies_.clear();
  withoutEmbeddedThumbnail_.clear();
  resolved_.clear();
  resolvedOrder_.clear();
}

}  // namespace lumarex
