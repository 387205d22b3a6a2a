#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "media/thumbnails/cache_folder_index.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "media/thumbnails/display_proxy.hpp"
#include "media/thumbnails/shared_outcome.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"
#include "media/thumbnails/thumbnail_cache_profile.hpp"
#include "media/thumbnails/thumbnail_worker.hpp"
#include "media/thumbnails/video_thumbnail.hpp"

namespace lumarex {

// One file whose thumbnail should be made ahead of need.
struct LocalImagePrewarmRequest {
  std::string path;
  bool operator==(const LocalImagePrewarmRequest&) const = default;
};

// One file's hashing thumbnail: its path, none when the cache can make
// none, or the error that making it raised.
struct HashingThumbnail {
  std::optional<std::string> path;
  std::exception_ptr error;
  bool operator==(const HashingThumbnail&) const = default;
};

// The thumbnail and display-proxy cache every local image view goes through.
// Lives on the UI thread; its answers resume there.
class LocalImageThumbnailCache {
 public:
  virtual ~LocalImageThumbnailCache() = default;
  // The thumbnail at the current level, or none; never throws. `interest`
  // is the asking view's: a visible request whose views all went away
  // before its job started never decodes.
  virtual Task<std::optional<std::string>> resolveThumbnailPath(std::string path, std::stop_token interest = {}) = 0;
  // A file the views can decode: the file itself, or the display proxy of a
  // HEIF or RAW file; none when there is none. Never throws.
  virtual Task<std::optional<std::string>> resolveDisplayPath(std::string path, std::stop_token interest = {}) = 0;
  // As resolveThumbnailPath, but an error of a job or of making the cache
  // directory reaches the caller.
  virtual Task<std::optional<std::string>> resolveThumbnailPathForHashing(std::string path) = 0;
  // resolveThumbnailPathForHashing over `paths`, one after the other, an
  // answer per path in order; an error is kept in its file's answer.
  virtual Task<std::vector<HashingThumbnail>> resolveThumbnailPathsForHashing(std::vector<std::string> paths);
  // Completes when every requested thumbnail is made or failed; never throws.
  virtual Task<void> prewarmThumbnails(std::vector<LocalImagePrewarmRequest> requests) = 0;
  virtual void updateProfile(const LocalImageThumbnailCacheProfile& profile) = 0;
  virtual Task<LocalImageThumbnailCacheStatus> getStatus() = 0;
  // Completes when the cache files are gone.
  virtual Task<void> clear() = 0;
};

class IoLocalImageThumbnailCache final : public LocalImageThumbnailCache {
 public:
  using Path = std::optional<std::filesystem::path>;
  // The job bodies; the defaults decode, convert and grab for real.
  using StillThumbnailJob = std::function<Task<Path>(ThumbnailWorkerRequest request, bool background)>;
  using DisplayProxyJob = std::function<Task<Path>(CachedImageDescriptor descriptor, std::filesystem::path directory)>;

  struct Options {
    // "image_thumbnails" in the application support directory.
    std::filesystem::path directory;
    int maxConcurrentJobs = 2;
    // Tried in order for videos; the ffmpeg grab alone when empty.
    std::vector<VideoFrameGenerator> videoFrameGenerators;
    // The trim's time; the system clock when not given.
    const Clock* clock = nullptr;
    StillThumbnailJob stillThumbnailJob;
    DisplayProxyJob displayProxyJob;
    // A HEIF file's thumbnail from the one the file embeds, its
    // decodeSourcePath the file itself; none sends the file the long way
    // (display proxy, then a thumbnail of that).
    StillThumbnailJob embeddedThumbnailJob;
  };

  explicit IoLocalImageThumbnailCache(Options options);
  IoLocalImageThumbnailCache(const IoLocalImageThumbnailCache&) = delete;
  IoLocalImageThumbnailCache& operator=(const IoLocalImageThumbnailCache&) = delete;
  ~IoLocalImageThumbnailCache() override;

  Task<std::optional<std::string>> resolveThumbnailPath(std::string path, std::stop_token interest = {}) override;
  Task<std::optional<std::string>> resolveDisplayPath(std::string path, std::stop_token interest = {}) override;
  Task<std::optional<std::string>> resolveThumbnailPathForHashing(std::string path) override;
  // Looks for every thumbnail already on disk in one trip to the files;
  // only the others go one by one.
  Task<std::vector<HashingThumbnail>> resolveThumbnailPathsForHashing(std::vector<std::string> paths) override;
  Task<void> prewarmThumbnails(std::vector<LocalImagePrewarmRequest> requests) override;
  void updateProfile(const LocalImageThumbnailCacheProfile& profile) override;
  Task<LocalImageThumbnailCacheStatus> getStatus() override;
  Task<void> clear() override;

  const LocalImageThumbnailCacheProfile& profile() const noexcept { return profile_; }
  const std::filesystem::path& directory() const noexcept { return options_.directory; }
  std::size_t queuedJobs() const noexcept { return queue_.size(); }
  int runningJobs() const noexcept { return running_; }
  // Requests that found their file's job already in flight and joined it.
  std::uint64_t joinedRequests() const noexcept { return joined_; }
  bool trimRunning() const noexcept { return trimRunning_; }

  // The 600-entry table of resolved thumbnail paths.
  static constexpr std::size_t kResolvedPathLimit = 600;
  // Every this many jobs that produced a path, a trim starts.
  static constexpr int kJobsPerTrim = 12;

 private:
  using Result = SharedOutcome<Path>;
  // Videos (one grab at a time) and HEIF display proxies (one full-size
  // decode at a time in the process) run one of their kind at a time, so
  // that one waiting for its turn never holds a slot that a still could use.
  enum class JobKind { still, video, heifProxy };
  struct Job {
    std::string key;
    bool background = false;
    JobKind kind = JobKind::still;
    // Told at start whether the job is still only a prewarm: a visible
    // request that joined it meanwhile lifts it to the visible priority.
    std::function<Task<Path>(bool background)> task;
    Result result;
    // The views waiting for a visible job; the job is skipped when all of
    // them have gone before it starts.
    std::vector<std::stop_token> interest;
    // A prewarm or a caller without a token wants it whatever happens.
    bool keep = false;
    // When the newest view that wants it asked: visible jobs wait in the
    // queue newest ask first, however long each ask's look-ups took.
    std::uint64_t asked = 0;
  };

  // `queued` completes once the request has joined or made its job (or
  // ended without one), so that prewarming queues its files in their order.
  using Queued = SharedOutcome<bool>;
  // One look-up of a file's thumbnail or display file.
  struct Ask {
    std::string path;
    // A prewarm: queued behind every view's request.
    bool background = false;
    // An error of a job or of making the directory reaches the caller.
    bool throwTransient = false;
    // The asking view's: see resolveThumbnailPath.
    std::stop_token interest;
    // The ask's place among the visible requests (newer asks go first).
    std::uint64_t asked = 0;
    Queued queued;
  };
  Task<std::optional<std::string>> resolveThumbnail(Ask ask);
  Task<std::optional<std::string>> resolveDisplay(Ask ask);
  Task<bool> ensureDirectory(bool throwTransient);
  Result enqueueJob(std::string key, bool background, std::function<Task<Path>(bool)> task, JobKind kind,
                    std::stop_token interest, std::uint64_t asked);
  Result joinJob(const std::string& key, bool background, std::stop_token interest, std::uint64_t asked);
  // The job in flight for `key`, else a new one.
  Result jobFor(std::string key, bool background, std::function<Task<Path>(bool)> task, JobKind kind,
                std::stop_token interest, std::uint64_t asked);
  // Puts a visible job among the visible ones by its ask, newest first.
  void queueVisible(const std::shared_ptr<Job>& job);
  // A job's path; its error is raised again when the caller wants errors,
  // else it is `errored`, and nothing is remembered of it.
  struct JobAnswer {
    Path path;
    bool errored = false;
  };
  static Task<JobAnswer> answerOf(Result result, bool throwTransient);
  void drainQueue();
  bool mayStart(const Job& job) const;
  Task<void> runJob(std::shared_ptr<Job> job);
  Task<Path> generateThumbnail(CachedImageDescriptor descriptor, std::string displayPath,
                               LocalImageThumbnailCacheProfile profile, bool background);
  Task<Path> generateEmbeddedThumbnail(CachedImageDescriptor descriptor, std::string sourcePath,
                                       LocalImageThumbnailCacheProfile profile, bool background);
  // The thumbnail file when it is there already; else its folder made and
  // the source's older versions gone, and none.
  Task<Path> existingThumbnail(const CachedImageDescriptor& descriptor, const LocalImageThumbnailCacheProfile& profile);
  ThumbnailWorkerRequest workerRequest(const CachedImageDescriptor& descriptor, std::string decodeSourcePath,
                                       const LocalImageThumbnailCacheProfile& profile) const;
  void scheduleTrim();
  Task<void> trim();
  void rememberResolved(const std::string& key, const std::string& path);
  // The prewarm and the clear run in the cache's own scope: a caller that
  // stops waiting does not cut them short.
  Task<void> prewarm(std::vector<LocalImagePrewarmRequest> requests);
  Task<void> prewarmOne(std::string path, Queued queued, std::shared_ptr<int> remaining, SharedOutcome<bool> done);
  Task<void> clearNow();

  Options options_;
  // Shared with the jobs, which may finish on a worker after the cache went.
  std::shared_ptr<CacheFolderIndex> folderIndex_;
  SystemClock systemClock_;
  LocalImageThumbnailCacheProfile profile_ = thumbnailCacheProfileForLevel(2);
  std::deque<std::shared_ptr<Job>> queue_;
  std::unordered_map<std::string, std::shared_ptr<Job>> inFlight_;
  std::unordered_map<std::string, std::string> resolved_;
  std::list<std::string> resolvedOrder_;
  std::set<std::string> failedThumbnails_;
  std::set<std::string> failedDisplayProxies_;
  // HEIF files (by profile and identity, as `resolved_`) whose embedded
  // thumbnail is missing or too small.
  std::set<std::string> withoutEmbeddedThumbnail_;
  int running_ = 0;
  int runningVideo_ = 0;
  int runningHeifProxies_ = 0;
  std::uint64_t generation_ = 0;
  int jobsSinceTrim_ = 0;
  std::uint64_t joined_ = 0;
  std::uint64_t asks_ = 0;
  bool trimRunning_ = false;
  bool directoryCreated_ = false;
  // The look-ups run in the frames of the views that ask, not in this
  // cache's scope: they check this after each wait. Jobs, prewarms, trims
  // and clears run in the scope.
  LifeGuard life_;
  TaskScope tasks_;
};

// The directory of the one cache, in the application support directory.
std::filesystem::path localImageThumbnailCacheDirectory(const std::filesystem::path& supportDirectory);

}  // namespace lumarex
