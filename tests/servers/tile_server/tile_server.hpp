#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace lumarex::testing {

// How the tile server answers a tile.
enum class TileAnswer {
  tile,         // the tile's PNG (or 304 when the client's validator matches)
  notFound,     // 404
  serverError,  // 500
  slow,         // the tile, its bytes trickling out over about two seconds
  notPng,       // 200 with a text body
  huge,         // 200 with a 2 MiB body that starts like a PNG
};

// One request as the server saw it.
struct TileRequest {
  std::string path;
  // Header names in lower case.
  std::multimap<std::string, std::string> headers;
  bool has(const std::string& lowerName) const { return headers.contains(lowerName); }
};

struct TileColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const TileColour&) const = default;
};

// A tile server on 127.0.0.1 (plain http, a free port) for the map's tests:
// "/tiles/{z}/{x}/{y}.png" for zoom 0 to `maxZoom` (4 unless told), each 256
// by 256 pixels of a flat colour with its z/x/y written in the middle, an
// ETag and a Last-Modified date. Logs every request with its headers and how
// many were open at once. `palette` goes into the colours, so two servers
// draw different tiles.
class TileServer {
 public:
  explicit TileServer(int palette = 0, int maxZoom = 4);
  ~TileServer();
  TileServer(const TileServer&) = delete;
  TileServer& operator=(const TileServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/tiles/{z}/{x}/{y}.png".
  std::string tileTemplate() const;

  // The flat colour of a tile (away from its label).
  TileColour colourOf(int zoom, std::int64_t x, std::int64_t y) const;
  // The PNG bytes the server sends for a tile.
  std::string pngOf(int zoom, std::int64_t x, std::int64_t y) const;

  // How every tile is answered from now on, and for one tile.
  void answerAll(TileAnswer answer);
  void answer(int zoom, std::int64_t x, std::int64_t y, TileAnswer answer);
  // Sent as Cache-Control with every tile; none: no such header.
  void setCacheControl(std::optional<std::string> value);

  std::vector<TileRequest> requests() const;
  std::size_t requestCount() const;
  void clearRequests();
  // The most requests that were open at the same time.
  int mostOpenAtOnce() const { return mostOpen_.load(); }
  // Requests answered 304.
  int notModifiedCount() const { return notModified_.load(); }

 private:
  int palette_;
  int maxZoom_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<TileRequest> requests_;
  TileAnswer answerAll_ = TileAnswer::tile;
  std::map<std::string, TileAnswer> answers_;
  std::optional<std::string> cacheControl_;
  std::atomic<int> open_{0};
  std::atomic<int> mostOpen_{0};
  std::atomic<int> notModified_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace lumarex::testing
