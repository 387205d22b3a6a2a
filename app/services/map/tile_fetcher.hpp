#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/intelligence/web_mercator.hpp"
#include "services/http/http_client.hpp"
#include "services/map/tile_template.hpp"

namespace lumarex {

// The tiles of zoom level `zoom` that cover a view of `width` by `height`
// pixels whose top-left corner is the world pixel `topLeft`: columns
// wrapped into the world, rows outside it left out, each tile once, the
// ones nearest the view's centre first.
std::vector<TileKey> visibleTiles(WorldPixel topLeft, int zoom, int width, int height);

// True when `bytes` start like a PNG file.
bool looksLikePng(std::string_view bytes);

namespace detail {
// What the cache holds of one tile.
struct CachedTile {
  bool present = false;  // a PNG of allowed size is on disk
  Clock::WallTime keepUntil{};
  std::string etag;
  std::string lastModified;
};
}  // namespace detail

struct TileFetcherOptions {
  // Requests on the network at once.
  int maxRunning = 2;
  // A larger answer is dropped.
  std::size_t maxTileBytes = 1024 * 1024;
  // A tile is used at least this long before it is asked for again.
  std::chrono::seconds minKeep = std::chrono::hours(24 * 7);
  // The server's folder is trimmed to this, oldest tiles first.
  std::uintmax_t maxCacheBytes = 256u * 1024 * 1024;
  // A tile that could not be had is asked for again only after this.
  std::chrono::seconds retryAfter{60};
  std::chrono::milliseconds timeout{15'000};
};

// Brings the map's tiles from a tile server into a cache folder the map
// view reads: "{z}/{x}/{y}.png" under `root`/<server id>/ (folders 0700,
// files 0600), beside each tile a "{y}.meta" with its expiry and validators.
// Only tiles asked for by `want` are fetched, at most two at once, through
// the app's HTTP client; tiles that left the view are cancelled. A tile is
// kept only when it is a PNG of at most 1 MiB; it is used for 7 days or the
// server's expiry, whichever is later, then asked for again with
// If-None-Match / If-Modified-Since (a 304 renews it). Requests carry the
// fixed User-Agent "app.lumarex/VERSION" and the conditional headers,
// nothing else. Lives on the loop's thread.
class TileFetcher {
 public:
  // `root` is the folder of all servers' tiles; the server's folder is made
  // when the first tile is written.
  TileFetcher(HttpClient& http, const Clock& clock, std::filesystem::path root, TileTemplate server,
              TileFetcherOptions options = {});
  ~TileFetcher();
  TileFetcher(const TileFetcher&) = delete;
  TileFetcher& operator=(const TileFetcher&) = delete;

  // Switches to another server: everything running is cancelled and tiles
  // come from (and go to) that server's own folder.
  void setServer(TileTemplate server);
  const TileTemplate& server() const { return server_; }
  // The folder "{z}/{x}/{y}.png" is read from.
  std::filesystem::path folder() const;

  // The tiles on screen now, the most wanted first. Tiles no longer wanted
  // are cancelled; cached tiles that are still fresh are not asked for.
  void want(std::vector<TileKey> tiles);

  // Called on the loop's thread when a tile is on disk: found valid in the
  // cache, fetched, or renewed.
  void setOnTileReady(std::function<void(const TileKey&)> onReady) { onReady_ = std::move(onReady); }
  // True once a tile of the current server is known to be on disk.
  bool hasTile(const TileKey& tile) const { return ready_.contains(tile); }

  // Requests on the network now.
  int running() const { return running_; }
  // Nothing read from the cache or asked of the server any more.
  bool settled() const { return running_ == 0 && inspecting_.empty(); }

  // The User-Agent every tile request carries.
  static std::string userAgent();

 private:
  struct Job {
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  };
  void pump();
  // Reads what the cache holds of `tiles` in one go, so that tiles on disk
  // show at once, whatever the network is doing.
  Task<void> inspect(std::vector<TileKey> tiles, std::uint64_t generation);
  Task<void> fetch(TileKey tile, detail::CachedTile cached, std::shared_ptr<std::atomic<bool>> cancel,
                   std::uint64_t generation);
  Task<void> trim(std::filesystem::path folder);
  void cancelAll();

  HttpClient& http_;
  const Clock& clock_;
  std::filesystem::path root_;
  TileTemplate server_;
  TileFetcherOptions options_;
  std::function<void(const TileKey&)> onReady_;
  // Bumped by setServer: work of an earlier server is dropped.
  std::uint64_t generation_ = 0;
  std::vector<TileKey> queue_;
  std::vector<TileKey> lastWanted_;
  std::set<TileKey> wanted_;
  // What the cache holds, for the tiles looked at so far, and the tiles
  // being looked at.
  std::map<TileKey, detail::CachedTile> known_;
  std::set<TileKey> inspecting_;
  std::map<TileKey, Job> jobs_;
  int running_ = 0;
  std::set<TileKey> ready_;
  // Tiles fresh on disk until the given time: not asked for again.
  std::map<TileKey, Clock::WallTime> freshUntil_;
  std::map<TileKey, Clock::MonotonicTime> failedAt_;
  // Bytes written since the folder was last measured; none: never measured.
  std::optional<std::uintmax_t> folderBytes_;
  bool trimming_ = false;
  bool trimAgain_ = false;
  bool closing_ = false;
  TaskScope tasks_;
};

}  // namespace lumarex
