// The tile fetcher against the tests' tile server on loopback.
#include "services/map/tile_fetcher.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "core/files.hpp"
#include "core/testing/manual_time.hpp"
#include "support/file_mode.hpp"
#include "support/wait.hpp"
#include "tile_server/tile_server.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::TileAnswer;
using testing::TileServer;
using testing::waitFor;

TileTemplate templateOf(const std::string& text) {
  auto parsed = TileTemplate::parse(text, true);
  if (!parsed.value) throw std::invalid_argument("bad template " + text);
  return std::move(*parsed.value);
}

// At zoom z there are 2^z columns and as many rows: zoom 1 gives 4 tiles, zoom 2 gives 16. They
// run from {zoom, 0, 0} column by column to the last corner, and the trimming test relies on that
// order for its oldest and newest tile.
std::vector<TileKey> allTiles(int zoom) {
  std::vector<TileKey> tiles;
  for (std::int64_t x = 0; x < (1 << zoom); ++x) {
    for (std::int64_t y = 0; y < (1 << zoom); ++y) tiles.push_back({zoom, x, y});
  }
  return tiles;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at zero, so bind takes a free one from the kernel and getsockname tells
  // which. The socket never listens, so a connection to that port finds nobody there.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Fetchers made in a test share this fixture's root folder, clock and client, so a new one over
// the same server finds what an earlier one stored. They are locals of the test body and go before
// the fixture, which their ready callback points to.
class TileFetcherTest : public ::testing::Test {
 protected:
  TileFetcherTest() {
    // mkdtemp writes the chosen name over the X's, so it needs a string it can change.
    std::string pattern = (fs::temp_directory_path() / "lumarex-tiles-XXXXXX").string();
    // The map-tiles folder is named here but not made, so the modes the tests read are those the
    // fetcher gave its own folders.
    root_ = fs::path(::mkdtemp(pattern.data())) / "map-tiles";
    // A fixed start, so a tile's age depends just on what a test adds to the clock.
    time_.setWallTime(Clock::WallTime(std::chrono::seconds(1'800'000'000)));
  }
  ~TileFetcherTest() override {
    std::error_code ignored;
    fs::remove_all(root_.parent_path(), ignored);
  }
  std::unique_ptr<TileFetcher> makeFetcher(const std::string& templateText, TileFetcherOptions options = {}) {
    auto fetcher = std::make_unique<TileFetcher>(http_, time_, root_, templateOf(templateText), options);
    fetcher->setOnTileReady([this](const TileKey& tile) { readied_.push_back(tile); });
    return fetcher;
  }
  // Asks for `tiles` and waits until every one is on disk.
  bool fetchAll(TileFetcher& fetcher, const std::vector<TileKey>& tiles) {
    fetcher.want(tiles);
    return waitFor(
        [&] { return std::all_of(tiles.begin(), tiles.end(), [&](const TileKey& t) { return fetcher.hasTile(t); }); });
  }
  // Asks for `tiles` and waits until the fetcher is idle.
  bool settle(TileFetcher& fetcher, const std::vector<TileKey>& tiles) {
    fetcher.want(tiles);
    // A tile that fails also ends this wait, whereas fetchAll would run to its timeout, so the
    // tests of bad answers use this one and check the outcome themselves.
    return waitFor([&] { return fetcher.settled(); });
  }
  // Follows the fetcher's current folder, so after setServer the same tile gives another path.
  fs::path pngOf(const TileFetcher& fetcher, const TileKey& tile) const {
    return fetcher.folder() / std::to_string(tile.zoom) / std::to_string(tile.x) / (std::to_string(tile.y) + ".png");
  }

  fs::path root_;
  ManualTime time_;
  TileServer server_;
  // A second server, made by the tests that switch.
  std::optional<TileServer> other_;
  std::vector<TileKey> readied_;
  // Names under .invalid do not resolve, so the tiles can come just from the address in the
  // template. Declared last, the client is destroyed before the servers it talks to.
  HttpClient http_{ServiceEndpoint("https://api.lumarex.invalid")};
};

TEST_F(TileFetcherTest, FetchesTilesWithTheAgentAloneIntoAPrivateFolder) {
  auto fetcher = makeFetcher(server_.tileTemplate());
  const auto tiles = allTiles(2);
  ASSERT_TRUE(fetchAll(*fetcher, tiles));
  for (const TileKey& tile : tiles) {
    EXPECT_EQ(readFile(pngOf(*fetcher, tile)), server_.pngOf(tile.zoom, tile.x, tile.y));
    EXPECT_EQ(testing::fileMode(pngOf(*fetcher, tile)), 0600u);
  }
  EXPECT_EQ(fetcher->folder(), root_ / templateOf(server_.tileTemplate()).serverId());
  EXPECT_EQ(testing::fileMode(fetcher->folder()), 0700u);
  EXPECT_EQ(testing::fileMode(fetcher->folder() / "2" / "1"), 0700u);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), tiles.size());
  for (const auto& request : requests) {
    const auto agent = request.headers.find("user-agent");
    ASSERT_NE(agent, request.headers.end());
    EXPECT_EQ(agent->second, "app.lumarex/0.1.0");
    // A list of the allowed names, so any further header, such as a cookie or a token, fails the
    // test.
    for (const auto& [name, value] : request.headers) {
      EXPECT_TRUE(name == "host" || name == "accept" || name == "user-agent") << name << ": " << value;
    }
  }
  EXPECT_LE(server_.mostOpenAtOnce(), 2);
  EXPECT_EQ(readied_.size(), tiles.size());
  // The count and the sets together show that each tile was reported once: the sets alone would
  // hide a tile reported twice.
  EXPECT_EQ(std::set<TileKey>(readied_.begin(), readied_.end()), std::set<TileKey>(tiles.begin(), tiles.end()));
}

TEST_F(TileFetcherTest, NeverMoreThanTwoOpenAndScrolledAwayTilesAreCancelled) {
  server_.answerAll(TileAnswer::slow);
  auto fetcher = makeFetcher(server_.tileTemplate());
  fetcher->want(allTiles(1));
  ASSERT_TRUE(waitFor([&] { return server_.requestCount() >= 2; }));
  // Four tiles are wanted; two are asked for, and a slow tile takes two
  // seconds to be whole.
  EXPECT_EQ(fetcher->running(), 2);
  // The view moves on to zoom 2 before any slow tile is whole.
  server_.answerAll(TileAnswer::tile);
  const auto next = allTiles(2);
  ASSERT_TRUE(fetchAll(*fetcher, next));
  // The server counts a request while its handler runs (a slow answer's
  // bytes go out after it), so this bounds without pinning the overlap.
  EXPECT_LE(server_.mostOpenAtOnce(), 2);
  // Covers the two tiles whose slow answers were under way and the two still waiting: none may
  // reach the disk after the view has moved.
  for (const TileKey& tile : allTiles(1)) {
    EXPECT_FALSE(fs::exists(pngOf(*fetcher, tile)));
    EXPECT_FALSE(fetcher->hasTile(tile));
  }
  EXPECT_TRUE(waitFor([&] { return fetcher->settled(); }));
}

TEST_F(TileFetcherTest, CachedTilesAreReadyWhileTheNetworkIsBusy) {
  const TileKey cached{1, 0, 0};
  {
    // This fetcher is gone before the next is made, so the second has to find the tile on disk.
    auto first = makeFetcher(server_.tileTemplate());
    ASSERT_TRUE(fetchAll(*first, {cached}));
  }
  server_.answerAll(TileAnswer::slow);
  auto fetcher = makeFetcher(server_.tileTemplate());
  // The cached tile comes last, behind three slow ones.
  fetcher->want({{2, 0, 0}, {2, 1, 0}, {2, 2, 0}, cached});
  ASSERT_TRUE(waitFor([&] { return fetcher->hasTile(cached); }));
  // A slow tile is still missing at this point, so the cached one did not wait for its turn.
  EXPECT_FALSE(fetcher->hasTile({2, 0, 0}));
  EXPECT_LE(server_.requestCount(), 3u);  // the first fetch and at most two slow ones
  fetcher->want({});
  EXPECT_TRUE(waitFor([&] { return fetcher->settled(); }));
}

TEST_F(TileFetcherTest, ATileScrolledAwayAndBackIsAskedForAgain) {
  server_.answerAll(TileAnswer::slow);
  const TileKey tile{2, 3, 3};
  auto fetcher = makeFetcher(server_.tileTemplate());
  fetcher->want({tile});
  // Without this wait the tile could be dropped before its request went out, and the test would
  // not cover a cancelled one.
  ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
  fetcher->want({});
  fetcher->want({tile});
  server_.answerAll(TileAnswer::tile);
  ASSERT_TRUE(waitFor([&] { return fetcher->hasTile(tile); }));
  EXPECT_EQ(readFile(pngOf(*fetcher, tile)), server_.pngOf(2, 3, 3));
}

TEST_F(TileFetcherTest, ASecondViewOfTheSameAreaAsksNothing) {
  const auto tiles = allTiles(1);
  {
    auto first = makeFetcher(server_.tileTemplate());
    ASSERT_TRUE(fetchAll(*first, tiles));
    first->want(tiles);
  }
  auto second = makeFetcher(server_.tileTemplate());
  ASSERT_TRUE(fetchAll(*second, tiles));
  EXPECT_TRUE(settle(*second, tiles));
  // Four requests in all: neither the repeated want nor the second fetcher added one.
  EXPECT_EQ(server_.requestCount(), tiles.size());
}

TEST_F(TileFetcherTest, AnExpiredTileIsAskedAgainAndA304KeepsIt) {
  const TileKey tile{1, 1, 0};
  auto fetcher = makeFetcher(server_.tileTemplate());
  ASSERT_TRUE(fetchAll(*fetcher, {tile}));
  const std::string bytes = readFile(pngOf(*fetcher, tile));

  // Six days on it is still fresh; eight days on it is asked for again.
  time_.setWallTime(time_.now() + 24h * 6);
  // Each check uses a new fetcher, so the tile's age and its validators must come from what was
  // kept on disk.
  auto later = makeFetcher(server_.tileTemplate());
  ASSERT_TRUE(settle(*later, {tile}));
  EXPECT_EQ(server_.requestCount(), 1u);
  time_.setWallTime(time_.now() + 24h * 2);
  auto expired = makeFetcher(server_.tileTemplate());
  ASSERT_TRUE(settle(*expired, {tile}));
  ASSERT_EQ(server_.requestCount(), 2u);
  const auto asked = server_.requests().back();
  ASSERT_TRUE(asked.has("if-none-match"));
  EXPECT_EQ(asked.headers.find("if-none-match")->second, "\"p0-1-1-0\"");
  EXPECT_TRUE(asked.has("if-modified-since"));
  EXPECT_EQ(server_.notModifiedCount(), 1);
  EXPECT_EQ(readFile(pngOf(*expired, tile)), bytes);
  EXPECT_TRUE(expired->hasTile(tile));

  // The 304 renewed it for another week.
  auto renewed = makeFetcher(server_.tileTemplate());
  // The clock still stands at day eight, the age that caused the second request. A count of 2
  // therefore shows that the 304 set a new expiry.
  ASSERT_TRUE(settle(*renewed, {tile}));
  EXPECT_EQ(server_.requestCount(), 2u);
}

TEST_F(TileFetcherTest, TheServersLongerExpiryCounts) {
  server_.setCacheControl("public, max-age=2592000");  // 30 days
  const TileKey tile{0, 0, 0};
  auto fetcher = makeFetcher(server_.tileTemplate());
  ASSERT_TRUE(fetchAll(*fetcher, {tile}));
  // Day 20 is well past the eight days that made the tile in the test above expire, but inside the
  // 30 the server granted.
  time_.setWallTime(time_.now() + 24h * 20);
  auto later = makeFetcher(server_.tileTemplate());
  ASSERT_TRUE(settle(*later, {tile}));
  EXPECT_EQ(server_.requestCount(), 1u);
}

struct BadAnswerCase {
  const char* name;
  TileAnswer answer;
};

class TileFetcherBadAnswers : public TileFetcherTest, public ::testing::WithParamInterface<BadAnswerCase> {};

TEST_P(TileFetcherBadAnswers, LeaveNothingCached) {
  server_.answerAll(GetParam().answer);
  const TileKey tile{2, 1, 1};
  auto fetcher = makeFetcher(server_.tileTemplate());
  ASSERT_TRUE(settle(*fetcher, {tile}));
  EXPECT_EQ(server_.requestCount(), 1u);
  EXPECT_FALSE(fetcher->hasTile(tile));
  EXPECT_FALSE(fs::exists(pngOf(*fetcher, tile)));
  // Not asked again at once while the view moves about.
  ASSERT_TRUE(settle(*fetcher, {tile}));
  EXPECT_EQ(server_.requestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, TileFetcherBadAnswers,
                         ::testing::Values(BadAnswerCase{"NotFound", TileAnswer::notFound},
                                           BadAnswerCase{"ServerError", TileAnswer::serverError},
                                           BadAnswerCase{"NotPng", TileAnswer::notPng},
                                           BadAnswerCase{"TwoMebibytes", TileAnswer::huge}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TileFetcherTest, AClosedPortLeavesNothingAndKeepsNoTile) {
  auto fetcher = makeFetcher("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  ASSERT_TRUE(settle(*fetcher, allTiles(1)));
  for (const TileKey& tile : allTiles(1)) EXPECT_FALSE(fetcher->hasTile(tile));
  // Not even the server's folder appears, so it is made no earlier than there is a tile to store.
  EXPECT_FALSE(fs::exists(fetcher->folder()));
}

TEST_F(TileFetcherTest, APlantedJunkTileIsFetchedAgain) {
  const TileKey tile{1, 0, 1};
  auto fetcher = makeFetcher(server_.tileTemplate());
  const fs::path png = pngOf(*fetcher, tile);
  // The fetcher has made no folder yet, so the path has to exist before the junk can be written.
  files::ensurePrivateDirectory(png.parent_path());
  files::writeAtomically(png, "<html>junk</html>");
  ASSERT_TRUE(fetchAll(*fetcher, {tile}));
  EXPECT_EQ(readFile(png), server_.pngOf(1, 0, 1));
  EXPECT_EQ(server_.requestCount(), 1u);
  // The planted file came without a stored ETag, so the request is a plain one and a 304 cannot
  // confirm the junk.
  EXPECT_FALSE(server_.requests().front().has("if-none-match"));
}

TEST_F(TileFetcherTest, SwitchingServersKeepsEachServersTilesApart) {
  TileServer& other = other_.emplace(1);
  const TileKey tile{1, 1, 1};
  auto fetcher = makeFetcher(server_.tileTemplate());
  ASSERT_TRUE(fetchAll(*fetcher, {tile}));
  const fs::path first = pngOf(*fetcher, tile);

  fetcher->setServer(templateOf(other.tileTemplate()));
  EXPECT_FALSE(fetcher->hasTile(tile));
  ASSERT_TRUE(fetchAll(*fetcher, {tile}));
  const fs::path second = pngOf(*fetcher, tile);
  // Zoom and column are the same in both paths, so the parents can differ just in the server's
  // folder.
  EXPECT_NE(first.parent_path(), second.parent_path());
  EXPECT_EQ(readFile(first), server_.pngOf(1, 1, 1));
  EXPECT_EQ(readFile(second), other.pngOf(1, 1, 1));
  EXPECT_NE(readFile(first), readFile(second));
  EXPECT_EQ(other.requestCount(), 1u);
}

TEST_F(TileFetcherTest, TheFolderIsTrimmedOldestFirst) {
  // Room for about four tiles and their records.
  const auto tileBytes = server_.pngOf(2, 0, 0).size();
  auto fetcher = makeFetcher(server_.tileTemplate(), {.maxCacheBytes = tileBytes * 4 + 200});
  const auto tiles = allTiles(2);
  // One tile at a time, so the order in which they are stored is certain. Sixteen tiles against
  // room for about four means the first must go and the last stay.
  for (const TileKey& tile : tiles) {
    ASSERT_TRUE(fetchAll(*fetcher, {tile}));
  }
  ASSERT_TRUE(waitFor([&] {
    // The trim runs beside this walk: a file may go between listing it and reading its size.
    std::uintmax_t total = 0;
    std::error_code error;
    // An error while walking makes the condition false and waitFor tries again, while a file that
    // has vanished is left out of the sum through its own error code.
    for (fs::recursive_directory_iterator it(fetcher->folder(), error), end; !error && it != end; it.increment(error)) {
      std::error_code sizeError;
      const auto size = it->file_size(sizeError);
      if (!sizeError && it->is_regular_file(sizeError)) total += size;
    }
    return !error && total <= tileBytes * 4 + 200;
  }));
  EXPECT_FALSE(fs::exists(pngOf(*fetcher, tiles.front())));
  EXPECT_TRUE(fs::exists(pngOf(*fetcher, tiles.back())));
}

}  // namespace
}  // namespace lumarex
