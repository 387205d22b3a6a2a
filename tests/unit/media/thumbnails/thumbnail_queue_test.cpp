#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"
#include "support/wait.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Path = IoLocalImageThumbnailCache::Path;

struct Answer {
  bool done = false;
  std::optional<std::string> path;
};

// The job bodies stand in for decoding and frame grabs: each records that it
// started and waits until the test lets it end with a path or with none.
// Like the real ones they write beside the target and rename it into place:
// a look-up that meets a cache file of 0 bytes takes it for an interrupted
// write and deletes it.
class QueueHarness {
 public:
  // `embedded`: HEIF files try their embedded thumbnail first, a job gated
  // by the source's path followed by " embedded"; else that job is the real
  // one, which finds no HEIF in these files.
  explicit QueueHarness(const fs::path& root, bool embedded = false) : root_(root) {
    IoLocalImageThumbnailCache::Options options;
    options.directory = root / "cache";
    options.clock = &time_;
    options.stillThumbnailJob = [this](ThumbnailWorkerRequest request, bool background) {
      if (background) startedInBackground.push_back(fs::path(request.decodeSourcePath).filename().string());
      return gated(this, request.decodeSourcePath, fs::path(request.cacheDirectoryPath) / request.cacheFileName);
    };
    options.displayProxyJob = [this](CachedImageDescriptor descriptor, fs::path directory) {
      return gatedProxy(this, descriptor.sourcePath, descriptor.displayProxyPath(directory));
    };
    options.videoFrameGenerators.push_back(
        [this](fs::path source, fs::path output, int, int) { return gatedVideo(this, source.string(), output); });
    if (embedded) {
      options.embeddedThumbnailJob = [this](ThumbnailWorkerRequest request, bool) {
        return gatedEmbedded(this, request.decodeSourcePath,
                             fs::path(request.cacheDirectoryPath) / request.cacheFileName);
      };
    }
    cache = std::make_unique<IoLocalImageThumbnailCache>(std::move(options));
  }

  std::string file(const std::string& name) {
    const fs::path path = root_ / name;
    testing::writeBytes(path, name);
    return path.string();
  }

  std::shared_ptr<Answer> ask(const std::string& path) {
    auto answer = std::make_shared<Answer>();
    spawn(collect(cache->resolveThumbnailPath(path), answer));
    return answer;
  }
  // Asks and waits until the request has reached the queue or a slot.
  std::shared_ptr<Answer> askQueued(const std::string& path) {
    const std::size_t before = cache->queuedJobs() + started.size();
    auto answer = ask(path);
    EXPECT_TRUE(testing::waitFor([&] { return cache->queuedJobs() + started.size() > before; }));
    return answer;
  }

  // Ends the job of `path` with its thumbnail (or none).
  void finish(const std::string& path, bool made = true) { gates_[path].complete(made); }
  // Ends the job of `path` with an error.
  void fail(const std::string& path) {
    gates_[path].fail(std::make_exception_ptr(std::runtime_error("decoder crashed")));
  }
  // Ends every job still waiting or queued, so no request is left suspended
  // when the test ends.
  void drainAll() {
    for (int round = 0; round < 100 && (cache->runningJobs() > 0 || cache->queuedJobs() > 0); ++round) {
      for (auto& [path, gate] : gates_) gate.complete(false);
      testing::waitFor([&] { return cache->runningJobs() == 0 && cache->queuedJobs() == 0; },
                       std::chrono::milliseconds(500));
    }
  }

  std::vector<std::string> started;
  // The jobs that ran at the prewarm's low priority.
  std::vector<std::string> startedInBackground;
  ManualTime time_;
  std::unique_ptr<IoLocalImageThumbnailCache> cache;

 private:
  static Task<void> collect(Task<std::optional<std::string>> task, std::shared_ptr<Answer> answer) {
    answer->path = co_await std::move(task);
    answer->done = true;
  }
  static Task<Path> gated(QueueHarness* self, std::string source, fs::path target) {
    self->started.push_back(fs::path(source).filename().string());
    const bool made = co_await self->gates_[source];
    if (!made) co_return std::nullopt;
    co_return commit(target, "jpeg");
  }
  // A display proxy's job is gated by its source's path followed by " proxy".
  static Task<Path> gatedProxy(QueueHarness* self, std::string source, fs::path target) {
    self->started.push_back(fs::path(source).filename().string() + " proxy");
    const bool made = co_await self->gates_[source + " proxy"];
    if (!made) co_return std::nullopt;
    co_return commit(target, "proxy");
  }
  static Task<Path> gatedEmbedded(QueueHarness* self, std::string source, fs::path target) {
    self->started.push_back(fs::path(source).filename().string() + " embedded");
    const bool made = co_await self->gates_[source + " embedded"];
    if (!made) co_return std::nullopt;
    co_return commit(target, "embedded");
  }
  static Path commit(const fs::path& target, const std::string& bytes) {
    fs::create_directories(target.parent_path());
    const fs::path part = cachePartPathFor(target);
    testing::writeBytes(part, bytes);
    if (!commitCachePart(part, target)) return std::nullopt;
    return target;
  }
  static Task<bool> gatedVideo(QueueHarness* self, std::string source, fs::path output) {
    self->started.push_back(fs::path(source).filename().string());
    const bool made = co_await self->gates_[source];
    if (made) testing::writeBytes(output, "frame");
    co_return made;
  }

  fs::path root_;
  std::map<std::string, SharedOutcome<bool>> gates_;
};

class ThumbnailQueue : public ::testing::Test {
 protected:
  void TearDown() override { h_.drainAll(); }

  testing::ScratchDir dir_;
  QueueHarness h_{dir_.path()};
};

TEST_F(ThumbnailQueue, VisibleRequestsRunLatestFirstAheadOfPrewarmInOrder) {
  const auto x = h_.file("x.jpg"), y = h_.file("y.jpg");
  h_.askQueued(x);
  h_.askQueued(y);
  ASSERT_EQ(h_.started, (std::vector<std::string>{"x.jpg", "y.jpg"}));
  std::vector<std::string> prewarm;
  for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) prewarm.push_back(h_.file(name));
  auto warmed = std::make_shared<bool>(false);
  spawn([](IoLocalImageThumbnailCache& cache, std::vector<std::string> paths,
           std::shared_ptr<bool> warmed) -> Task<void> {
    std::vector<LocalImagePrewarmRequest> requests;
    for (auto& p : paths) requests.push_back({p});
    co_await cache.prewarmThumbnails(requests);
    *warmed = true;
  }(*h_.cache, prewarm, warmed));
  ASSERT_TRUE(testing::waitFor([&] { return h_.cache->queuedJobs() == 3; }));
  const auto a = h_.file("a.jpg"), b = h_.file("b.jpg"), c = h_.file("c.jpg");
  for (const auto& path : {a, b, c}) h_.askQueued(path);

  const std::vector<std::string> order{"x.jpg", "y.jpg", "c.jpg", "b.jpg", "a.jpg", "p1.jpg", "p2.jpg", "p3.jpg"};
  for (std::size_t i = 0; i + 2 < order.size(); ++i) {
    h_.finish((dir_ / order[i]).string());
    ASSERT_TRUE(testing::waitFor([&] { return h_.started.size() == i + 3; })) << i;
  }
  EXPECT_EQ(h_.started, order);
  for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) h_.finish((dir_ / name).string());
  EXPECT_TRUE(testing::waitFor([&] { return *warmed; }));
}

TEST_F(ThumbnailQueue, OnlyOneVideoJobRunsAtATime) {
  const auto v1 = h_.file("v1.mp4"), v2 = h_.file("v2.mp4"), image = h_.file("i.jpg");
  h_.askQueued(v1);
  h_.askQueued(v2);
  auto answer = h_.askQueued(image);
  EXPECT_EQ(h_.started, (std::vector<std::string>{"v1.mp4", "i.jpg"}));
  EXPECT_EQ(h_.cache->queuedJobs(), 1u);
  h_.finish(v1);
  ASSERT_TRUE(testing::waitFor([&] { return h_.started.size() == 3; }));
  EXPECT_EQ(h_.started.back(), "v2.mp4");
  h_.finish(image);
  ASSERT_TRUE(testing::waitFor([&] { return answer->done; }));
  EXPECT_TRUE(answer->path);
}

TEST_F(ThumbnailQueue, ATileAndAPrewarmOfOneFileShareOneJob) {
  const auto a = h_.file("a.jpg");
  auto tile = h_.askQueued(a);
  auto warmed = std::make_shared<bool>(false);
  spawn([](IoLocalImageThumbnailCache& cache, std::string path, std::shared_ptr<bool> warmed) -> Task<void> {
    co_await cache.prewarmThumbnails({{path}, {path}});
    *warmed = true;
  }(*h_.cache, a, warmed));
  auto second = h_.ask(a);
  // Both reach the job while it runs; finishing it earlier would leave them
  // to find its file on disk instead.
  ASSERT_TRUE(testing::waitFor([&] { return h_.cache->joinedRequests() == 2; }));
  h_.finish(a);
  ASSERT_TRUE(testing::waitFor([&] { return tile->done && second->done && *warmed; }));
  EXPECT_EQ(h_.started, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(tile->path, second->path);
  ASSERT_TRUE(tile->path);
}

TEST_F(ThumbnailQueue, ClearDuringAJobKeepsItsResultOutOfTheTables) {
  const auto a = h_.file("a.jpg");
  auto first = h_.askQueued(a);
  runUntilComplete(h_.cache->clear());
  h_.finish(a);
  ASSERT_TRUE(testing::waitFor([&] { return first->done; }));
  EXPECT_TRUE(first->path);  // delivered to its caller
  // Not remembered: the file the job wrote went with the directory's
  // generation, so the next request looks again and makes a new job.
  fs::remove(*first->path);
  auto again = h_.ask(a);
  ASSERT_TRUE(testing::waitFor([&] { return h_.started.size() == 2; }));
  h_.finish(a);
  ASSERT_TRUE(testing::waitFor([&] { return again->done; }));
}

// A running job ends with the cache; the views that wait for it hear at
// once that there is no thumbnail instead of waiting for a job that is gone.
TEST(ThumbnailCacheGoing, AnswersTheViewsOfARunningJobWithNone) {
  testing::ScratchDir dir;
  QueueHarness h(dir.path());
  const auto a = h.file("a.jpg");
  auto first = h.askQueued(a);
  auto joined = h.ask(a);
  ASSERT_TRUE(testing::waitFor([&] { return h.cache->joinedRequests() == 1; }));
  ASSERT_EQ(h.cache->runningJobs(), 1);
  h.cache.reset();
  ASSERT_TRUE(testing::waitFor([&] { return first->done && joined->done; }));
  EXPECT_EQ(first->path, std::nullopt);
  EXPECT_EQ(joined->path, std::nullopt);
}

TEST_F(ThumbnailQueue, ARememberedFailureLastsUntilTheLevelChanges) {
  const auto a = h_.file("a.jpg");
  auto first = h_.askQueued(a);
  h_.finish(a, false);
  ASSERT_TRUE(testing::waitFor([&] { return first->done; }));
  EXPECT_FALSE(first->path);
  auto second = h_.ask(a);
  ASSERT_TRUE(testing::waitFor([&] { return second->done; }));
  EXPECT_FALSE(second->path);
  EXPECT_EQ(h_.started.size(), 1u);
  h_.cache->updateProfile(thumbnailCacheProfileForLevel(2));  // the same level changes nothing
  auto same = h_.ask(a);
  ASSERT_TRUE(testing::waitFor([&] { return same->done; }));
  EXPECT_EQ(h_.started.size(), 1u);
  h_.cache->updateProfile(thumbnailCacheProfileForLevel(3));
  h_.askQueued(a);
  EXPECT_EQ(h_.started.size(), 2u);
}

TEST_F(ThumbnailQueue, AVisibleRequestWhoseViewLeftNeverRuns) {
  const auto x = h_.file("x.jpg"), y = h_.file("y.jpg"), gone = h_.file("gone.jpg");
  h_.askQueued(x);
  h_.askQueued(y);
  std::stop_source tile;
  auto answer = std::make_shared<Answer>();
  spawn([](IoLocalImageThumbnailCache& cache, std::string path, std::stop_token token,
           std::shared_ptr<Answer> answer) -> Task<void> {
    answer->path = co_await cache.resolveThumbnailPath(path, token);
    answer->done = true;
  }(*h_.cache, gone, tile.get_token(), answer));
  ASSERT_TRUE(testing::waitFor([&] { return h_.cache->queuedJobs() == 1; }));
  tile.request_stop();
  h_.finish(x);
  ASSERT_TRUE(testing::waitFor([&] { return answer->done; }));
  EXPECT_EQ(h_.started, (std::vector<std::string>{"x.jpg", "y.jpg"}));
  // Not remembered as a failure: a later view asks again.
  h_.askQueued(gone);
  EXPECT_EQ(h_.started.back(), "gone.jpg");
}

// A tile that comes back into view (or reaches a file a prewarm queued) asks
// for a job that already waits: the job moves to the front with the tile's
// priority instead of waiting behind everything queued after it.
TEST_F(ThumbnailQueue, AJoinedWaitingJobMovesToTheFrontForTheNewestView) {
  struct Case {
    const char* name;
    bool waitingByPrewarm;
  };
  for (const Case& c : {Case{"prewarmed", true}, Case{"asked earlier", false}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    QueueHarness h(dir.path());
    const auto x = h.file("x.jpg"), y = h.file("y.jpg");
    h.askQueued(x);
    h.askQueued(y);
    const auto a = h.file("a.jpg"), b = h.file("b.jpg"), c1 = h.file("c.jpg");
    auto warmed = std::make_shared<bool>(false);
    std::stop_source earlier;
    if (c.waitingByPrewarm) {
      spawn([](IoLocalImageThumbnailCache& cache, std::string path, std::shared_ptr<bool> warmed) -> Task<void> {
        co_await cache.prewarmThumbnails({{path}});
        *warmed = true;
      }(*h.cache, a, warmed));
    } else {
      *warmed = true;
      spawn([](IoLocalImageThumbnailCache& cache, std::string path, std::stop_token token) -> Task<void> {
        co_await cache.resolveThumbnailPath(path, token);
      }(*h.cache, a, earlier.get_token()));
    }
    ASSERT_TRUE(testing::waitFor([&] { return h.cache->queuedJobs() == 1; }));
    h.askQueued(b);
    h.askQueued(c1);
    // The earlier tile scrolled away; the one on screen now asks again.
    earlier.request_stop();
    std::stop_source now;
    auto answer = std::make_shared<Answer>();
    spawn([](IoLocalImageThumbnailCache& cache, std::string path, std::stop_token token,
             std::shared_ptr<Answer> answer) -> Task<void> {
      answer->path = co_await cache.resolveThumbnailPath(path, token);
      answer->done = true;
    }(*h.cache, a, now.get_token(), answer));
    // Joined, not queued twice.
    ASSERT_TRUE(testing::waitFor([&] { return h.cache->joinedRequests() == 1; }));
    EXPECT_EQ(h.cache->queuedJobs(), 3u);
    const std::vector<std::string> order{"x.jpg", "y.jpg", "a.jpg", "c.jpg", "b.jpg"};
    for (std::size_t i = 0; i + 2 < order.size(); ++i) {
      h.finish((dir.path() / order[i]).string());
      ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == i + 3; })) << i;
    }
    EXPECT_EQ(h.started, order);
    EXPECT_TRUE(h.startedInBackground.empty());
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) h.finish((dir.path() / name).string());
    ASSERT_TRUE(testing::waitFor([&] { return answer->done && *warmed; }));
    EXPECT_TRUE(answer->path);
    h.drainAll();
  }
}

TEST_F(ThumbnailQueue, ATileKeepsItsPlaceWhileItsDisplayProxyIsMade) {
  const auto x = h_.file("x.jpg"), y = h_.file("y.jpg");
  h_.askQueued(x);
  h_.askQueued(y);
  const auto heic = h_.file("h.heic");
  auto heicAnswer = h_.askQueued(heic);
  h_.finish(x);
  ASSERT_TRUE(testing::waitFor([&] { return h_.started.size() == 3; }));
  ASSERT_EQ(h_.started.back(), "h.heic proxy");
  // Asked after the HEIC tile, while its proxy is being made.
  const auto a = h_.file("a.jpg"), b = h_.file("b.jpg");
  h_.askQueued(a);
  h_.askQueued(b);
  h_.finish(heic + " proxy");
  // b takes the proxy's slot; the HEIC's thumbnail job then waits behind a,
  // which was asked after it.
  ASSERT_TRUE(testing::waitFor([&] { return h_.started.size() == 4 && h_.cache->queuedJobs() == 2; }));
  EXPECT_EQ(h_.started[3], "b.jpg");
  h_.finish(y);
  ASSERT_TRUE(testing::waitFor([&] { return h_.started.size() == 5; }));
  EXPECT_EQ(h_.started[4], "a.jpg");
  h_.finish(b);
  ASSERT_TRUE(testing::waitFor([&] { return h_.started.size() == 6; }));
  EXPECT_TRUE(h_.started[5].ends_with("_display.jpg")) << h_.started[5];
}

// A HEIF file with a large enough embedded thumbnail never waits for a
// full-size decode; one without goes the long way, through its proxy.
TEST(ThumbnailQueueHeif, TheEmbeddedThumbnailSparesTheDisplayProxy) {
  testing::ScratchDir dir;
  QueueHarness h(dir.path(), true);
  const auto with = h.file("with.heic"), without = h.file("without.heic");
  auto answer = h.ask(with);
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 1; }));
  EXPECT_EQ(h.started[0], "with.heic embedded");
  h.finish(with + " embedded");
  ASSERT_TRUE(testing::waitFor([&] { return answer->done; }));
  ASSERT_TRUE(answer->path);
  EXPECT_EQ(testing::readBytes(*answer->path), "embedded");

  auto longWay = h.ask(without);
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 2; }));
  EXPECT_EQ(h.started[1], "without.heic embedded");
  h.finish(without + " embedded", false);
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 3; }));
  EXPECT_EQ(h.started[2], "without.heic proxy");
  h.finish(without + " proxy");
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 4; }));
  EXPECT_TRUE(h.started[3].ends_with("_display.jpg")) << h.started[3];
  EXPECT_FALSE(longWay->done);
  h.drainAll();
}

// A view that scrolled away while the embedded try waited starts no proxy.
TEST(ThumbnailQueueHeif, AViewGoneDuringTheEmbeddedTryStartsNoProxy) {
  testing::ScratchDir dir;
  QueueHarness h(dir.path(), true);
  const auto x = h.file("x.jpg"), y = h.file("y.jpg"), heic = h.file("h.heic");
  h.askQueued(x);
  h.askQueued(y);
  std::stop_source view;
  auto answer = std::make_shared<Answer>();
  spawn([](IoLocalImageThumbnailCache& cache, std::string path, std::stop_token interest,
           std::shared_ptr<Answer> out) -> Task<void> {
    out->path = co_await cache.resolveThumbnailPath(path, interest);
    out->done = true;
  }(*h.cache, heic, view.get_token(), answer));
  ASSERT_TRUE(testing::waitFor([&] { return h.cache->queuedJobs() == 1; }));
  view.request_stop();
  h.finish(x);
  ASSERT_TRUE(testing::waitFor([&] { return answer->done; }));
  EXPECT_FALSE(answer->path);
  EXPECT_EQ(h.started, (std::vector<std::string>{"x.jpg", "y.jpg"}));
  h.drainAll();
}

// Full-size HEIF decodes pass the process one at a time: a second proxy
// waits in the queue, not in a slot, and a still takes the slot meanwhile.
TEST(ThumbnailQueueHeif, OneDisplayProxyRunsAtATimeAndStillsPassIt) {
  testing::ScratchDir dir;
  QueueHarness h(dir.path(), true);
  const auto first = h.file("a.heic"), second = h.file("b.heic"), still = h.file("x.jpg");
  h.ask(first);
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 1; }));
  h.finish(first + " embedded", false);
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 2; }));
  h.ask(second);
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 3; }));
  h.finish(second + " embedded", false);
  ASSERT_TRUE(testing::waitFor([&] { return h.cache->queuedJobs() == 1 && h.cache->runningJobs() == 1; }));
  h.askQueued(still);
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 4; }));
  EXPECT_EQ(h.started, (std::vector<std::string>{"a.heic embedded", "a.heic proxy", "b.heic embedded", "x.jpg"}));
  EXPECT_EQ(h.cache->runningJobs(), 2);
  h.finish(first + " proxy");
  ASSERT_TRUE(testing::waitFor([&] { return h.started.size() == 5; }));
  EXPECT_EQ(h.started[4], "b.heic proxy");
  h.drainAll();
}

TEST_F(ThumbnailQueue, AHashingBatchMakesOnlyWhatIsNotOnDiskOneByOne) {
  const auto made = h_.file("made.jpg"), missing = h_.file("missing.jpg"), failing = h_.file("failing.jpg");
  const auto gone = (dir_ / "gone.jpg").string();
  auto first = h_.askQueued(made);
  h_.finish(made);
  ASSERT_TRUE(testing::waitFor([&] { return first->done; }));
  ASSERT_TRUE(first->path);

  // A cache of its own over the same folder remembers nothing: the made
  // thumbnail must be found on disk.
  QueueHarness fresh(dir_.path());
  auto answers = std::make_shared<std::optional<std::vector<HashingThumbnail>>>();
  spawn([](IoLocalImageThumbnailCache& cache, std::vector<std::string> paths,
           std::shared_ptr<std::optional<std::vector<HashingThumbnail>>> answers) -> Task<void> {
    *answers = co_await cache.resolveThumbnailPathsForHashing(std::move(paths));
  }(*fresh.cache, {made, missing, gone, failing, made}, answers));
  ASSERT_TRUE(testing::waitFor([&] { return fresh.started.size() == 1; }));
  EXPECT_EQ(fresh.started, (std::vector<std::string>{"missing.jpg"}));
  fresh.finish(missing);
  ASSERT_TRUE(testing::waitFor([&] { return fresh.started.size() == 2; }));
  EXPECT_EQ(fresh.started.back(), "failing.jpg");
  fresh.fail(failing);
  ASSERT_TRUE(testing::waitFor([&] { return answers->has_value(); }));

  const auto& got = **answers;
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].path, first->path);
  EXPECT_FALSE(got[0].error);
  ASSERT_TRUE(got[1].path);
  EXPECT_TRUE(fs::exists(*got[1].path));
  EXPECT_NE(*got[1].path, *got[0].path);
  EXPECT_EQ(got[2], HashingThumbnail{});
  EXPECT_FALSE(got[3].path);
  EXPECT_TRUE(got[3].error);
  EXPECT_EQ(got[4], got[0]);
  EXPECT_EQ(fresh.started.size(), 2u);
}

TEST_F(ThumbnailQueue, EveryTwelfthMadeThumbnailStartsATrim) {
  fs::create_directories(dir_ / "cache");
  const fs::path expired = dir_ / "cache" / "old_l2.jpg";
  testing::writeBytes(expired, "old");
  testing::setModifiedMicros(expired, testing::micros(h_.time_.now() - 31 * 24h));
  for (int i = 0; i < 12; ++i) {
    const auto path = h_.file("f" + std::to_string(i) + ".jpg");
    auto answer = h_.askQueued(path);
    h_.finish(path);
    ASSERT_TRUE(testing::waitFor([&] { return answer->done; }));
    if (i < 11) EXPECT_TRUE(fs::exists(expired)) << i;
  }
  EXPECT_TRUE(testing::waitFor([&] { return !fs::exists(expired) && !h_.cache->trimRunning(); }));
}

}  // namespace
}  // namespace lumarex

namespace lumarex {
namespace {

// The clear removes the cache folder and nothing a link in it points at:
// links planted inside go as links, and a cache folder that is itself a
// link goes without its target's files.
TEST(ThumbnailCacheClear, RemovesTheFolderButNeverFollowsALinkOutOfIt) {
  testing::ScratchDir dir;
  const fs::path outside = dir / "outside";
  fs::create_directories(outside / "deep");
  testing::writeBytes(outside / "keep.jpg", "photo");
  testing::writeBytes(outside / "deep" / "keep.jpg", "photo");
  struct Case {
    const char* name;
    bool folderIsLink;
  };
  for (const Case& c : {Case{"links inside", false}, Case{"the folder a link", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path cache = dir / "support" / "image_thumbnails";
    fs::create_directories(cache.parent_path());
    if (c.folderIsLink) {
      fs::create_directory_symlink(outside, cache);
    } else {
      fs::create_directories(cache);
      testing::writeBytes(cache / "a_thumb.jpg", "thumb");
      fs::create_directory_symlink(outside, cache / "to-outside");
      fs::create_symlink(outside / "keep.jpg", cache / "b_thumb.jpg");
    }
    IoLocalImageThumbnailCache cache_({.directory = cache});
    runUntilComplete(cache_.clear());
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache)));
    EXPECT_EQ(testing::readBytes(outside / "keep.jpg"), "photo");
    EXPECT_EQ(testing::readBytes(outside / "deep" / "keep.jpg"), "photo");
    EXPECT_EQ(cacheDirectoryStatus(dir / "support" / "image_thumbnails"), LocalImageThumbnailCacheStatus{});
  }
}

}  // namespace
}  // namespace lumarex
