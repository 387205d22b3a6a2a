/*
 * Keeps map tiles in a folder on disk and downloads what a view needs and the folder lacks or
 * holds only in stale form. want is the entry: tiles not yet looked up go to inspect, which reads
 * the folder on a worker and then calls want again, and the rest are queued for pump, which starts
 * fetch up to the running limit. When a fetch ends it calls want once more, so the cycle goes on
 * until nothing wanted is missing, stale or due for a retry. File work runs on workers, while the
 * maps and sets of the fetcher are touched only between waits. As setServer can run during a wait,
 * each task carries the generation it began with and drops its result when that has changed.
 */
#include "services/map/tile_fetcher.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/app_version.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using WallTime = Clock::WallTime;

constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1a\n";

using detail::CachedTile;

// Expiry and validators beside a tile: three lines, the time the tile is
// kept until (seconds since 1970), the ETag and the Last-Modified value.
struct TileMeta {
  // Compared with the wall clock, not the monotonic one, because it has to keep its meaning from
  // one run to the next.
  std::int64_t keepUntil = 0;
  std::string etag;
  std::string lastModified;
};

// Tile x 17, y 11 at zoom 5 lies at 5/17/11.png under the folder. trimFolder finds the record by
// swapping the extension, so this and metaPath must differ in nothing else.
fs::path tilePath(const fs::path& folder, const TileKey& tile) {
  return folder / std::to_string(tile.zoom) / std::to_string(tile.x) / (std::to_string(tile.y) + ".png");
}

fs::path metaPath(const fs::path& folder, const TileKey& tile) {
  return folder / std::to_string(tile.zoom) / std::to_string(tile.x) / (std::to_string(tile.y) + ".meta");
}

// Without a readable number in the first line there is no record at all; missing second or third
// lines merely leave empty validators, which fetch then does not send.
std::optional<TileMeta> readMeta(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  TileMeta meta;
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  try {
    meta.keepUntil = std::stoll(line);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::getline(in, meta.etag);
  std::getline(in, meta.lastModified);
  return meta;
}

// The order of the lines must match readMeta. An absent validator still writes its empty line, so
// that a Last-Modified value is not read back as an ETag.
std::string metaText(const TileMeta& meta) {
  return std::to_string(meta.keepUntil) + "\n" + meta.etag + "\n" + meta.lastModified + "\n";
}

// Reads the cache's record of a tile; a file that is no PNG or too large is
// deleted with its record, so that it is fetched again.
CachedTile inspectTile(const fs::path& folder, const TileKey& tile, std::size_t maxBytes) {
  const fs::path png = tilePath(folder, tile);
  std::error_code error;
  const auto size = fs::file_size(png, error);
  if (error) return {};
  std::string head(kPngMagic.size(), '\0');
  {
    std::ifstream in(png, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the signature fails the read; clearing the head makes the check below
    // reject it.
    if (!in) head.clear();
  }
  if (size > maxBytes || !looksLikePng(head)) {
    fs::remove(png, error);
    fs::remove(metaPath(folder, tile), error);
    return {};
  }
  // A tile whose record is missing still counts as present: it can be shown, but it brings no
  // validators, so its next request is a plain one.
  CachedTile cached{.present = true};
  if (const auto meta = readMeta(metaPath(folder, tile))) {
    cached.keepUntil = WallTime(std::chrono::seconds(meta->keepUntil));
    cached.etag = meta->etag;
    cached.lastModified = meta->lastModified;
  }
  return cached;
}

// How long the server lets a tile be used: Cache-Control max-age, else
// Expires; none when it says neither.
std::optional<WallTime> serverExpiry(const HttpResponse& response, WallTime now) {
  if (const auto control = response.header("Cache-Control")) {
    const auto at = control->find("max-age=");
    if (at != std::string::npos) {
      try {
        const long long seconds = std::stoll(control->substr(at + 8));
        // The cap of ten years keeps a huge max-age from overflowing the time sum. A negative or
        // unreadable number falls through to Expires.
        if (seconds >= 0) return now + std::chrono::seconds(std::min<long long>(seconds, 10LL * 365 * 86400));
      } catch (const std::exception&) {
      }
    }
  }
  if (const auto expires = response.header("Expires")) {
    const time_t when = curl_getdate(expires->c_str(), nullptr);
    if (when > 0) return WallTime(std::chrono::seconds(when));
  }
  return std::nullopt;
}

std::int64_t secondsOf(WallTime time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

struct Trimmed {
  std::uintmax_t bytes = 0;
  std::set<fs::path> deleted;
};

// Deletes the oldest tiles (by modification time) until the folder holds
// at most `cap` bytes; answers what it holds afterwards and what went.
Trimmed trimFolder(const fs::path& folder, std::uintmax_t cap) {
  Trimmed trimmed;
  struct Entry {
    fs::file_time_type time;
    std::uintmax_t bytes;
    fs::path png;
  };
  std::vector<Entry> tiles;
  std::uintmax_t total = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    const auto bytes = it->file_size(ignored);
    total += bytes;
    if (it->path().extension() == ".png") tiles.push_back({it->last_write_time(ignored), bytes, it->path()});
  }
  trimmed.bytes = total;
  if (total <= cap) return trimmed;
  std::sort(tiles.begin(), tiles.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  for (const Entry& tile : tiles) {
    if (total <= cap) break;
    std::error_code ignored;
    fs::path meta = tile.png;
    meta.replace_extension(".meta");
    if (fs::remove(tile.png, ignored)) {
      // The total is unsigned, so the subtraction is bounded to stop at zero instead of wrapping
      // round.
      total -= std::min(total, tile.bytes);
      trimmed.deleted.insert(tile.png);
    }
    const auto metaBytes = fs::file_size(meta, ignored);
    if (!ignored && fs::remove(meta, ignored)) total -= std::min(total, metaBytes);
  }
  trimmed.bytes = total;
  return trimmed;
}

}  // namespace

bool looksLikePng(std::string_view bytes) {
  return bytes.starts_with(kPngMagic);
}

// Answers the tiles under a view, nearest to its centre first, which is the order in which want
// has them fetched. Rows beyond the poles are left out, while columns wrap round the world.
std::vector<TileKey> visibleTiles(WorldPixel topLeft, int zoom, int width, int height) {
  zoom = clampWebMercatorZoom(zoom);
  if (width <= 0 || height <= 0) return {};
  // The last pixel inside the view, not the first one past it: a view exactly one tile wide and
  // aligned to the grid must yield one column, not two.
  const WorldPixel bottomRight{topLeft.x + width - 1, topLeft.y + height - 1};
  const TileRange range = tilesCovering(topLeft, bottomRight, zoom);
  const std::int64_t rows = std::int64_t{1} << zoom;
  const double centreX = (topLeft.x + width / 2.0) / kWebMercatorTileSize;
  const double centreY = (topLeft.y + height / 2.0) / kWebMercatorTileSize;
  struct Candidate {
    double distance;
    TileKey tile;
  };
  std::vector<Candidate> candidates;
  std::set<TileKey> seen;
  for (std::int64_t y = std::max<std::int64_t>(range.minY, 0); y <= std::min(range.maxY, rows - 1); ++y) {
    // A view wider than the world holds each column once.
    for (std::int64_t x = range.minX; x <= range.maxX && x < range.minX + rows; ++x) {
      const TileKey tile{zoom, wrapTileX(x, zoom), y};
      if (!seen.insert(tile).second) continue;
      // Uses the unwrapped x, so a tile across the date line is ranked by where it appears in the
      // view. The half is the tile's middle: with the centre at 2.0, columns 1 and 2 are both 0.5
      // away.
      const double dx = x + 0.5 - centreX;
      const double dy = y + 0.5 - centreY;
      candidates.push_back({dx * dx + dy * dy, tile});
    }
  }
  // Stable, so tiles at equal distance keep their row order and the same view gives the same list.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<TileKey> tiles;
  tiles.reserve(candidates.size());
  for (const auto& candidate : candidates) tiles.push_back(candidate.tile);
  return tiles;
}

std::string TileFetcher::userAgent() {
  return "app.lumarex/" + std::string(appVersion());
}

TileFetcher::TileFetcher(HttpClient& http, const Clock& clock, fs::path root, TileTemplate server,
                         TileFetcherOptions options)
    : http_(http), clock_(clock), root_(std::move(root)), server_(std::move(server)), options_(options) {}

TileFetcher::~TileFetcher() {
  // Set before cancelling: want and pump return at once from here on, so a task that ends now
  // starts no new one.
  closing_ = true;
  cancelAll();
}

fs::path TileFetcher::folder() const {
  return root_ / server_.serverId();
}

void TileFetcher::cancelAll() {
  for (auto& [tile, job] : jobs_) job.cancel->store(true);
}

// Forgets all that was known of the old server's tiles, including the wanted list, so nothing is
// requested until the next want. Old tasks hold their own share of the cancel flag and may outlive
// their entry in jobs_.
void TileFetcher::setServer(TileTemplate server) {
  if (server == server_) return;
  cancelAll();
  ++generation_;
  server_ = std::move(server);
  // Requests of the old server still count against the limit until they end.
  jobs_.clear();
  queue_.clear();
  lastWanted_.clear();
  known_.clear();
  inspecting_.clear();
  wanted_.clear();
  ready_.clear();
  freshUntil_.clear();
  failedAt_.clear();
  // The measured size belonged to the old folder; with none known, the first tile stored for the
  // new server starts a trim, which measures afresh.
  folderBytes_.reset();
}

// Replaces the whole wish list, most wanted first, and may be called as often as the view moves.
// Requests for tiles no longer listed are cancelled, and the queue is rebuilt from scratch.
void TileFetcher::want(std::vector<TileKey> tiles) {
  if (closing_) return;
  lastWanted_ = tiles;
  wanted_ = std::set<TileKey>(tiles.begin(), tiles.end());
  for (auto& [tile, job] : jobs_) {
    if (!wanted_.contains(tile)) job.cancel->store(true);
  }
  std::vector<TileKey> unknown;
  for (const TileKey& tile : tiles) {
    if (!known_.contains(tile) && inspecting_.insert(tile).second) unknown.push_back(tile);
  }
  if (!unknown.empty()) tasks_.start(inspect(std::move(unknown), generation_), "The map tile cache could not be read");
  const auto now = clock_.now();
  const auto monotonicNow = clock_.monotonicNow();
  queue_.clear();
  for (const TileKey& tile : tiles) {
    // A cancelled job still counts as running here, so its tile is not queued twice; the end of
    // that job calls want again. Tiles not yet looked up wait for inspect, as a copy on disk may
    // spare the request.
    if (jobs_.contains(tile) || !known_.contains(tile)) continue;
    const auto fresh = freshUntil_.find(tile);
    if (fresh != freshUntil_.end() && now < fresh->second) continue;
    const auto failed = failedAt_.find(tile);
    // Measured on the monotonic clock, so setting the system time neither shortens nor stretches
    // the wait after a failure.
    if (failed != failedAt_.end() && monotonicNow - failed->second < options_.retryAfter) continue;
    queue_.push_back(tile);
  }
  // The most wanted tile is taken first: from the back.
  std::reverse(queue_.begin(), queue_.end());
  pump();
}

void TileFetcher::pump() {
  if (closing_) return;
  while (running_ < options_.maxRunning && !queue_.empty()) {
    const TileKey tile = queue_.back();
    queue_.pop_back();
    // Catches a tile listed twice: the first entry made a job, so the second is passed over.
    if (!wanted_.contains(tile) || jobs_.contains(tile)) continue;
    const auto cached = known_.find(tile);
    Job& job = jobs_[tile];
    ++running_;
    tasks_.start(fetch(tile, cached != known_.end() ? cached->second : CachedTile{}, job.cancel, generation_),
                 "A map tile could not be fetched");
  }
}

Task<void> TileFetcher::inspect(std::vector<TileKey> tiles, std::uint64_t generation) {
  const fs::path folder = this->folder();
  const std::size_t maxBytes = options_.maxTileBytes;
  const std::vector<CachedTile> found = co_await onWorker(Lane::io, [folder, tiles, maxBytes] {
    std::vector<CachedTile> cached;
    cached.reserve(tiles.size());
    for (const TileKey& tile : tiles) cached.push_back(inspectTile(folder, tile, maxBytes));
    return cached;
  });
  // The answers describe the old server's folder. Leaving inspecting_ alone is right here, since
  // setServer has emptied it and it may already hold new entries.
  if (generation != generation_) co_return;
  const auto now = clock_.now();
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const TileKey& tile = tiles[i];
    inspecting_.erase(tile);
    // Absent tiles are recorded as well, with present false; without that, want would have them
    // inspected again instead of queued.
    known_[tile] = found[i];
    if (!found[i].present) continue;
    if (now < found[i].keepUntil) freshUntil_[tile] = found[i].keepUntil;
    // A stale tile is ready too, so it can be shown while the request to renew it is under way.
    ready_.insert(tile);
    if (onReady_) onReady_(tile);
  }
  // What is missing or stale goes to the network.
  want(lastWanted_);
}

Task<void> TileFetcher::fetch(TileKey tile, CachedTile cached, std::shared_ptr<std::atomic<bool>> cancel,
                              std::uint64_t generation) {
  // Copied before the first wait, because setServer may replace server_ meanwhile and the tile
  // must be stored in the folder of the server that sent it.
  const fs::path folder = this->folder();
  const TileTemplate server = server_;
  struct Finish {
    TileFetcher& self;
    TileKey tile;
    std::uint64_t generation;
    ~Finish() {
      // The order matters: the slot is given back and the job erased before want, or pump would
      // still see the limit reached and want would skip the tile. After a change of server the
      // same key may belong to a newer job, which the generation check leaves in place.
      --self.running_;
      if (generation == self.generation_) self.jobs_.erase(tile);
      // A tile cancelled and wanted again since is asked for anew.
      if (!self.closing_) self.want(self.lastWanted_);
    }
  };
  // Runs when the task ends, also when it is destroyed while it waits.
  Finish finish{*this, tile, generation};

  if (cancel->load()) co_return;

  HttpRequest request{.url = server.urlFor(tile), .timeout = options_.timeout};
  request.headers.emplace_back("User-Agent", userAgent());
  // Validators are sent only with a copy on disk, since a 304 brings no image to show.
  if (cached.present && !cached.etag.empty()) request.headers.emplace_back("If-None-Match", cached.etag);
  if (cached.present && !cached.lastModified.empty()) {
    request.headers.emplace_back("If-Modified-Since", cached.lastModified);
  }
  request.redirects.schemes = loopbackTileServersAllowed() ? HttpSchemes::httpAndHttps : HttpSchemes::httpsOnly;
  request.maxAnswerBytes = options_.maxTileBytes;
  request.maxFailureAnswerBytes = 4096;
  request.cancel = cancel;

  HttpResponse response;
  try {
    response = co_await http_.send(std::move(request));
  } catch (const HttpError& error) {
    // Cancelling is no failure: a tile that comes back into view may be fetched at once, without
    // the retry wait.
    if (error.kind() != HttpFailure::cancelled && generation == generation_) {
      failedAt_[tile] = clock_.monotonicNow();
    }
    co_return;
  }
  if (generation != generation_) co_return;
  const auto answeredAt = clock_.now();
  // The later of the two wins. With a minKeep of one hour, max-age=60 still keeps the tile an hour
  // and max-age=86400 keeps it a day; with no expiry from the server, the epoch stands in and
  // minKeep decides.
  const WallTime keepUntil =
      std::max(answeredAt + options_.minKeep, serverExpiry(response, answeredAt).value_or(WallTime{}));
  TileMeta meta{secondsOf(keepUntil), response.header("ETag").value_or(""),
                response.header("Last-Modified").value_or("")};

  if (response.status == 304 && cached.present) {
    // A 304 may leave out the validators; the old ones are kept, or the next request could not be
    // conditional.
    if (meta.etag.empty()) meta.etag = cached.etag;
    if (meta.lastModified.empty()) meta.lastModified = cached.lastModified;
    co_await onWorker(Lane::io, [folder, tile, text = metaText(meta)] {
      files::writeAtomically(metaPath(folder, tile), text);
      std::error_code ignored;
      // Renewed tiles count as recent, because trimFolder deletes by modification time.
      fs::last_write_time(tilePath(folder, tile), fs::file_time_type::clock::now(), ignored);
    });
    if (generation != generation_) co_return;
    freshUntil_[tile] = keepUntil;
    known_[tile] = CachedTile{true, keepUntil, meta.etag, meta.lastModified};
    co_return;
  }
  // A 304 to a request without validators ends here as well. An older copy stays on disk and in
  // ready_, and the next try waits for retryAfter.
  if (response.status != 200 || response.body.size() > options_.maxTileBytes || !looksLikePng(response.body)) {
    failedAt_[tile] = clock_.monotonicNow();
    co_return;
  }
  // Taken now, because the body is moved into the worker's task below.
  const std::uintmax_t written = response.body.size();
  co_await onWorker(Lane::io, [folder, tile, body = std::move(response.body), text = metaText(meta)] {
    const fs::path png = tilePath(folder, tile);
    files::ensurePrivateDirectory(png.parent_path());
    // The image goes before its record: were the new ETag stored beside the old image, a later 304
    // would confirm the wrong picture.
    files::writeAtomically(png, body, 0600);
    files::writeAtomically(metaPath(folder, tile), text, 0600);
  });
  if (generation != generation_) co_return;
  freshUntil_[tile] = keepUntil;
  known_[tile] = CachedTile{true, keepUntil, meta.etag, meta.lastModified};
  failedAt_.erase(tile);
  ready_.insert(tile);
  if (onReady_) onReady_(tile);
  // A running estimate that adds image bytes only; each trim replaces it with the measured size.
  // With a cap of 100 and 95 counted, a tile of 10 starts a trim.
  if (folderBytes_ && *folderBytes_ + written <= options_.maxCacheBytes) {
    *folderBytes_ += written;
  } else if (trimming_) {
    trimAgain_ = true;
  } else {
    tasks_.start(trim(folder), "The map tile cache could not be trimmed");
  }
}

Task<void> TileFetcher::trim(fs::path folder) {
  trimming_ = true;
  // Clears the flag on every way out, exceptions included; if it stayed set, later fetches would
  // only ask for a repeat that no one runs.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{trimming_};
  const std::uint64_t generation = generation_;
  const auto cap = options_.maxCacheBytes;
  // Tiles that land while the folder is measured have it measured again.
  do {
    // Cleared before measuring, so a tile stored during the measurement sets it again and causes
    // another round.
    trimAgain_ = false;
    const Trimmed trimmed = co_await onWorker(Lane::io, [folder, cap] { return trimFolder(folder, cap); });
    if (generation != generation_) co_return;
    folderBytes_ = trimmed.bytes;
    // Tiles that went are asked for again when they are wanted.
    const auto went = [&](const TileKey& tile) { return trimmed.deleted.contains(tilePath(folder, tile)); };
    std::erase_if(freshUntil_, [&](const auto& entry) { return went(entry.first); });
    std::erase_if(ready_, went);
    // Forgetting a deleted tile here makes the next want inspect it, find it absent and queue it.
    std::erase_if(known_, [&](const auto& entry) { return went(entry.first); });
  } while (trimAgain_);
}

}  // namespace lumarex
