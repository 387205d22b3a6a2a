// The albums state as a timed CLI, over generated albums of small files:
//   stream  streamAlbumMedia of one album of N files against the store's own
//           stream of the same album: time, and the bytes each side handed
//           out over all its emissions (items as the store made them, plus
//           what each emission copied); for 5,000 and 10,000 files, so the
//           growth with N shows
//   rescan  the periodic rescan of a 10,000-file library (100 albums of 100
//           files) with nothing changed: time, notifications, box bytes
#include "providers/albums/albums_provider.hpp"

#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/async.hpp"
#include "storage/box_store/box.hpp"
#include "support/albums_library.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;

std::size_t heapBytes(const std::string& text) {
  return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

// What one item occupies: the record and the texts it owns.
std::size_t itemBytes(const AlbumMediaItem& item) {
  std::size_t bytes = sizeof(AlbumMediaItem) + heapBytes(item.id) + heapBytes(item.albumId) + heapBytes(item.path) +
                      heapBytes(item.relativePath) + heapBytes(item.fileName);
  for (const auto& tag : item.tags) bytes += sizeof(std::string) + heapBytes(tag);
  return bytes;
}

void makeAlbum(const fs::path& folder, int files) {
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) std::ofstream(folder / ("IMG_" + std::to_string(10000 + i) + ".jpg")) << i;
}

double peakRssMiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

template <typename T>
void listenToEnd(Stream<T> stream, std::function<void(const T&)> onData) {
  bool done = false;
  auto subscription =
      stream.listen([&](T value) { onData(value); }, [&](std::exception_ptr) { done = true; }, [&] { done = true; });
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

int streamBench(const fs::path& dir, int files) {
  const fs::path root = dir / ("stream-" + std::to_string(files));
  makeAlbum(root / "Big", files);
  AlbumsLibrary library(root);
  runUntilComplete(library.state->load());
  const std::string albumId = library.state->albums().at(0).id;

  // The store's own stream: every batch is new items.
  std::size_t bareBytes = 0, bareItems = 0;
  auto start = Steady::now();
  listenToEnd<std::vector<AlbumMediaItem>>(library.albums->streamAlbumMedia(albumId),
                                           [&](const std::vector<AlbumMediaItem>& batch) {
                                             for (const auto& item : batch) bareBytes += itemBytes(item);
                                             bareItems += batch.size();
                                           });
  const auto bareTime = Steady::now() - start;

  // The state's stream: new items once, plus each emission's chunk list;
  // counted after the clock stops.
  std::vector<MediaItemList> lists;
  const double rssBefore = peakRssMiB();
  start = Steady::now();
  listenToEnd<MediaItemList>(library.state->streamAlbumMedia(albumId),
                             [&](const MediaItemList& list) { lists.push_back(list); });
  const auto streamTime = Steady::now() - start;
  std::size_t streamBytes = 0;
  std::set<const AlbumMediaItem*> seen;
  for (const auto& list : lists) {
    streamBytes += list.chunkCount() * (sizeof(MediaItemList::Chunk) + sizeof(std::size_t));
    for (const auto& item : list) {
      if (seen.insert(&item).second) streamBytes += itemBytes(item);
    }
  }
  const std::size_t emissions = lists.size();
  const std::size_t lastSize = lists.empty() ? 0 : lists.back().size();
  std::printf(
      "  stream %5d files: bare %7.1f ms, %8.2f MiB in %zu items | provider %7.1f ms, %8.2f MiB over %zu "
      "emissions (%zu items) -> bytes %.3fx, time %.2fx (target <= 1.2x); peak RSS %.1f -> %.1f MiB\n",
      files, milliseconds(bareTime), bareBytes / 1048576.0, bareItems, milliseconds(streamTime),
      streamBytes / 1048576.0, emissions, lastSize, double(streamBytes) / double(bareBytes),
      milliseconds(streamTime) / milliseconds(bareTime), rssBefore, peakRssMiB());
  return lastSize == static_cast<std::size_t>(files) ? 0 : 1;
}

int rescanBench(const fs::path& dir) {
  const fs::path root = dir / "library";
  for (int a = 0; a < 100; ++a) makeAlbum(root / ("Album " + std::to_string(a)), 100);
  AlbumsLibrary library(root);
  runUntilComplete(library.state->load());
  int notifications = 0;
  sigc::connection connection = library.state->signal_changed().connect([&] { ++notifications; });
  auto box = runUntilComplete(library.boxes.open(AlbumRepository::kBoxName));
  runUntilComplete(box->whenIdle());
  const auto length = box->fileLength();
  // The timer's tick runs exactly this background reload.
  const auto start = Steady::now();
  runUntilComplete(library.state->retryLoad());
  const auto time = Steady::now() - start;
  runUntilComplete(box->whenIdle());
  const auto written = box->fileLength() - length;
  std::int64_t items = 0;
  for (const auto& album : library.state->albums()) items += album.itemCount;
  std::printf(
      "  idle rescan of %zu albums, %lld files: %7.1f ms (target <= 1000), %d notifications, box +%llu "
      "bytes (target 0, 0)\n",
      library.state->albums().size(), static_cast<long long>(items), milliseconds(time), notifications,
      static_cast<unsigned long long>(written));
  connection.disconnect();
  return notifications == 0 && written == 0 ? 0 : 1;
}

}  // namespace

int main() {
  gchar* made = g_dir_make_tmp("lumarex-albums-provider-XXXXXX", nullptr);
  if (!made) return 1;
  const fs::path dir = made;
  g_free(made);
  std::printf("albums_provider: generated albums, warm cache\n");
  int status = 0;
  for (int files : {5000, 10000}) status |= streamBench(dir, files);
  status |= rescanBench(dir);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
