#include "tile_server/tile_server.hpp"

#include <cairo.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

std::string keyOf(int zoom, std::int64_t x, std::int64_t y) {
  return std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y);
}

std::string etagOf(int palette, int zoom, std::int64_t x, std::int64_t y) {
  return "\"p" + std::to_string(palette) + "-" + std::to_string(zoom) + "-" + std::to_string(x) + "-" +
         std::to_string(y) + "\"";
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

TileServer::TileServer(int palette, int maxZoom)
    : palette_(palette), maxZoom_(maxZoom), server_(std::make_unique<httplib::Server>()) {
  server_->Get(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
    const int open = ++open_;
    int most = mostOpen_.load();
    while (open > most && !mostOpen_.compare_exchange_weak(most, open)) {
    }
    struct Close {
      std::atomic<int>& open;
      ~Close() { --open; }
    } close{open_};

    TileRequest logged{req.path, {}};
    for (const auto& [name, value] : req.headers) {
      // cpp-httplib files the peer's and its own address among the headers.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      logged.headers.emplace(lower(name), value);
    }
    const int zoom = std::stoi(req.matches[1]);
    const std::int64_t x = std::stoll(req.matches[2]);
    const std::int64_t y = std::stoll(req.matches[3]);
    TileAnswer answer;
    std::optional<std::string> cacheControl;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(logged));
      const auto found = answers_.find(keyOf(zoom, x, y));
      answer = found != answers_.end() ? found->second : answerAll_;
      cacheControl = cacheControl_;
    }
    const std::int64_t side = std::int64_t{1} << std::min(zoom, 30);
    if (zoom > maxZoom_ || x >= side || y >= side) {
      res.status = 404;
      return;
    }
    switch (answer) {
      case TileAnswer::notFound:
        res.status = 404;
        return;
      case TileAnswer::serverError:
        res.status = 500;
        res.set_content("server error", "text/plain");
        return;
      case TileAnswer::notPng:
        res.set_content("<html>no tile here</html>", "image/png");
        return;
      case TileAnswer::huge: {
        std::string body = "\x89PNG\r\n\x1a\n";
        body.resize(2 * 1024 * 1024, 'x');
        res.set_content(body, "image/png");
        return;
      }
      case TileAnswer::tile:
      case TileAnswer::slow:
        break;
    }
    const std::string etag = etagOf(palette_, zoom, x, y);
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", "Wed, 01 Jan 2025 00:00:00 GMT");
    if (cacheControl) res.set_header("Cache-Control", *cacheControl);
    if (req.get_header_value("If-None-Match") == etag) {
      ++notModified_;
      res.status = 304;
      return;
    }
    std::string png = pngOf(zoom, x, y);
    if (answer == TileAnswer::tile) {
      res.set_content(png, "image/png");
      return;
    }
    // Slow: the bytes go out in 20 pieces, 100 ms apart.
    const auto body = std::make_shared<std::string>(std::move(png));
    res.set_content_provider(body->size(), "image/png",
                             [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               const std::size_t piece = body->size() / 20 + 1;
                               for (int waited = 0; waited < 10 && !stopping_; ++waited) {
                                 std::this_thread::sleep_for(10ms);
                               }
                               if (stopping_) return false;
                               const std::size_t n = std::min(piece, body->size() - offset);
                               return sink.write(body->data() + offset, n);
                             });
  });
  // A client's idle connection holds the server's stop for at most this.
  server_->set_keep_alive_timeout(1);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TileServer::~TileServer() {
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TileServer::tileTemplate() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/tiles/{z}/{x}/{y}.png";
}

TileColour TileServer::colourOf(int zoom, std::int64_t x, std::int64_t y) const {
  // Distinct for every tile of zoom 0 to 4 and for each palette; never grey.
  const auto index = static_cast<std::uint32_t>((zoom * 97 + x * 31 + y * 7 + palette_ * 53) % 256);
  return TileColour{static_cast<std::uint8_t>(40 + (index * 37) % 160),
                    static_cast<std::uint8_t>(palette_ == 0 ? 200 : 60),
                    static_cast<std::uint8_t>(40 + (index * 11) % 160)};
}

std::string TileServer::pngOf(int zoom, std::int64_t x, std::int64_t y) const {
  const TileColour colour = colourOf(zoom, x, y);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 22);
  const std::string label = keyOf(zoom, x, y);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, label.c_str(), &extents);
  cairo_move_to(cr, 128 - extents.width / 2 - extents.x_bearing, 128 - extents.height / 2 - extents.y_bearing);
  cairo_show_text(cr, label.c_str());
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(surface, appendPng, &png);
  cairo_surface_destroy(surface);
  return png;
}

void TileServer::answerAll(TileAnswer answer) {
  std::lock_guard lock(mutex_);
  answerAll_ = answer;
  answers_.clear();
}

void TileServer::answer(int zoom, std::int64_t x, std::int64_t y, TileAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[keyOf(zoom, x, y)] = answer;
}

void TileServer::setCacheControl(std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  cacheControl_ = std::move(value);
}

std::vector<TileRequest> TileServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TileServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void TileServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace lumarex::testing
