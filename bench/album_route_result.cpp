// Folding a viewer's result into an album of 10,000 items: the diff of the
// passed list against the result, and the whole fold into the listing model
// (two items removed, one changed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_albums_provider.hpp"
#include "fakes/fake_settings.hpp"
#include "providers/album_listing_model.hpp"
#include "ui/screens/album/album_route_changes.hpp"

namespace lumarex {
namespace {

constexpr int kItems = 10'000;

// Starting the numbers at 100000 keeps them six digits wide for 10,000 items, so order by name, by
// size and by time all agree. Item 0 is IMG_100000.jpg with 1000 bytes, and each later one is a
// byte larger and a millisecond newer.
std::vector<AlbumMediaItem> albumItems(int count) {
  std::vector<AlbumMediaItem> made;
  made.reserve(count);
  for (int i = 0; i < count; ++i) {
    AlbumMediaItem m;
    m.albumId = "a";
    m.relativePath = "IMG_" + std::to_string(100000 + i) + ".jpg";
    m.fileName = m.relativePath;
    m.id = albumMediaItemId("a", m.relativePath);
    m.path = "/albums/a/" + m.relativePath;
    m.sizeBytes = 1000 + i;
    m.modifiedAt = localtime::Moment(std::chrono::milliseconds(1'700'000'000'000LL + i));
    m.tags = {"trip"};
    made.push_back(std::move(m));
  }
  return made;
}

// The viewer deleted two items and favourited a third.
std::vector<AlbumMediaItem> viewerResult(const std::vector<AlbumMediaItem>& passed) {
  std::vector<AlbumMediaItem> result;
  result.reserve(passed.size());
  for (std::size_t i = 0; i < passed.size(); ++i) {
    // For 10,000 items this drops indices 10 and 5000.
    if (i == 10 || i == passed.size() / 2) continue;
    result.push_back(passed[i]);
  }
  // Index 100 here is index 101 of the passed list, since one earlier item is gone. The list must
  // be long enough to have it.
  result[100].isFavorite = true;
  return result;
}

void BM_RouteChanges(benchmark::State& state) {
  const auto passed = albumItems(kItems);
  const auto result = viewerResult(passed);
  // DoNotOptimize keeps the compiler from dropping a diff whose result is not used. Both lists are
  // built outside the timed loop.
  for (auto _ : state) benchmark::DoNotOptimize(ui::albumRouteChanges(passed, result));
}
BENCHMARK(BM_RouteChanges)->Unit(benchmark::kMillisecond);

void settle() {
  // Runs whatever is ready without blocking, and stops once nothing is left.
  while (iterateCurrentContext(false)) {
  }
}

void BM_ApplyRouteResult(benchmark::State& state) {
  testing::FakeAlbumsProvider library;
  testing::FakeSettings settings;
  std::deque<std::function<void()>> frames;
  Album album;
  album.id = "a";
  album.title = "a";
  album.itemCount = kItems;
  album.directoryPath = "/albums/a";
  AlbumListingModel model(
      AlbumListingModel::Services{
          .library = library,
          .settings = *settings,
          .afterFrame = [&frames](std::function<void()> action) { frames.push_back(std::move(action)); },
      },
      album, 1600);
  settle();
  const auto all = albumItems(kItems);
  library.scan("a").push(all);
  library.scan("a").finish();
  // Loading alternates between the main loop and the queued after-frame actions, as there is no
  // real frame here to run them. The limit of 100 turns ends the wait if the listing never
  // completes.
  for (int i = 0; i < 100; ++i) {
    settle();
    // The queue is emptied before its actions run, because an action may queue another; that one
    // waits for the next turn.
    auto due = std::exchange(frames, {});
    for (auto& action : due) action();
    if (frames.empty() && model.listingComplete()) break;
  }
  if (!model.listingComplete()) {
    state.SkipWithError("the listing did not load");
    return;
  }
  // Each round removes two items, so 200 rounds run over 10,000 down to
  // 9,600 listed items.
  for (auto _ : state) {
    state.PauseTiming();
    // The lists are rebuilt from what the model shows now, with the clock paused, so that only the
    // fold is timed.
    const std::vector<AlbumMediaItem> passed = model.sortedItems()->toVector();
    const auto result = viewerResult(passed);
    state.ResumeTiming();
    ui::applyRouteResult(model, passed, result, false);
  }
  // Closed and settled while the library, settings and frame queue it refers to still exist.
  model.close();
  settle();
}
// The count is fixed because each round shrinks the list; a count chosen by the benchmark library
// would change the sizes being measured.
BENCHMARK(BM_ApplyRouteResult)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace lumarex
