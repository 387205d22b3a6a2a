#include "services/map/tile_template.hpp"

#include <gtest/gtest.h>

#include <set>

#include "services/map/tile_fetcher.hpp"

namespace lumarex {
namespace {

using Problem = TileTemplateProblem;

struct TemplateCase {
  const char* name;
  std::string text;
  bool loopbackHttp;
  std::optional<Problem> problem;  // none: accepted
};

class TileTemplateTable : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TileTemplateTable, AcceptsOnlySafeAddresses) {
  const TemplateCase& c = GetParam();
  const auto parsed = TileTemplate::parse(c.text, c.loopbackHttp);
  EXPECT_EQ(parsed.problem, c.problem);
  EXPECT_EQ(parsed.value.has_value(), !c.problem.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TileTemplateTable,
    ::testing::Values(
        TemplateCase{"Public", "https://tile.openstreetmap.org/{z}/{x}/{y}.png", false, std::nullopt},
        TemplateCase{"PortAndQuery", "https://tiles.example.org:8443/a/{z}/{x}/{y}.png?key=abc", false, std::nullopt},
        TemplateCase{"AnyOrder", "https://tiles.example.org/{y}-{x}-{z}", false, std::nullopt},
        TemplateCase{"LoopbackHttpInTests", "http://127.0.0.1:8080/tiles/{z}/{x}/{y}.png", true, std::nullopt},
        TemplateCase{"LoopbackHttpOutsideTests", "http://127.0.0.1:8080/tiles/{z}/{x}/{y}.png", false,
                     Problem::notHttps},
        TemplateCase{"HttpOffLoopback", "http://tile.example.org/{z}/{x}/{y}.png", true, Problem::notHttps},
        TemplateCase{"OtherScheme", "file:///tmp/{z}/{x}/{y}.png", true, Problem::notHttps},
        TemplateCase{"Credentials", "https://user:secret@tile.example.org/{z}/{x}/{y}.png", false, Problem::badHost},
        TemplateCase{"UserOnly", "https://user@tile.example.org/{z}/{x}/{y}.png", false, Problem::badHost},
        TemplateCase{"PlaceholderInHost", "https://{z}.tile.example.org/{x}/{y}.png", false, Problem::badHost},
        TemplateCase{"NoHost", "https:///{z}/{x}/{y}.png", false, Problem::badHost},
        TemplateCase{"BadPort", "https://tile.example.org:99999/{z}/{x}/{y}.png", false, Problem::badHost},
        TemplateCase{"Fragment", "https://tile.example.org/{z}/{x}/{y}.png#top", false, Problem::fragment},
        TemplateCase{"FourthBrace", "https://tile.example.org/{z}/{x}/{y}/{s}.png", false, Problem::placeholders},
        TemplateCase{"RepeatedPlaceholder", "https://tile.example.org/{z}/{x}/{y}/{x}.png", false,
                     Problem::placeholders},
        TemplateCase{"MissingPlaceholder", "https://tile.example.org/{z}/{x}.png", false, Problem::placeholders},
        TemplateCase{"LoneBrace", "https://tile.example.org/{z}/{x}/{y}}.png", false, Problem::placeholders},
        TemplateCase{"Space", "https://tile.example.org/{z}/{x}/{y} .png", false, Problem::badCharacter},
        TemplateCase{"NonAscii", "https://tile.example.org/\xC3\xA4/{z}/{x}/{y}.png", false, Problem::badCharacter},
        TemplateCase{"TooLong", "https://tile.example.org/" + std::string(580, 'a') + "/{z}/{x}/{y}.png", false,
                     Problem::tooLong}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileTemplate, SubstitutesOnlyIntegers) {
  const auto parsed = TileTemplate::parse("https://tiles.example.org/{z}/{x}/{y}.png?v={z}x", false);
  ASSERT_FALSE(parsed.value);  // {z} twice
  const auto ok = TileTemplate::parse("https://tiles.example.org/{z}/{x}/{y}.png", false);
  ASSERT_TRUE(ok.value);
  EXPECT_EQ(ok.value->urlFor({19, 274321, 180000}), "https://tiles.example.org/19/274321/180000.png");
}

TEST(TileTemplate, ExactlyFiveHundredTwelveBytesPass) {
  std::string text = "https://tile.example.org/{z}/{x}/{y}.png?";
  text += std::string(TileTemplate::kMaxBytes - text.size(), 'a');
  EXPECT_TRUE(TileTemplate::parse(text, false).value);
  EXPECT_EQ(TileTemplate::parse(text + "a", false).problem, Problem::tooLong);
}

TEST(TileTemplate, ServerIdsDifferPerTemplate) {
  const auto a = TileTemplate::parse("https://a.example.org/{z}/{x}/{y}.png", false).value;
  const auto b = TileTemplate::parse("https://b.example.org/{z}/{x}/{y}.png", false).value;
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->serverId().size(), 64u);
  EXPECT_NE(a->serverId(), b->serverId());
  // SHA-256 of the template's bytes.
  const auto known = TileTemplate::parse("https://tile.openstreetmap.org/{z}/{x}/{y}.png", false).value;
  ASSERT_TRUE(known);
  EXPECT_EQ(known->serverId(), "f65928ca3a8e2a2e0128134b3041fe34c8473fb34e486401c5197e7d9e4a76bc");
}

TEST(TileTemplate, RefusedSettingFallsBackToTheBuild) {
  const std::string fallback = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
  EXPECT_EQ(chooseTileTemplate(std::string("http://evil.example.org/{z}/{x}/{y}.png"), fallback, true).text(),
            fallback);
  EXPECT_EQ(chooseTileTemplate(std::nullopt, fallback, false).text(), fallback);
  const std::string other = "https://tiles.example.org/{z}/{x}/{y}.png";
  EXPECT_EQ(chooseTileTemplate(other, fallback, false).text(), other);
  EXPECT_EQ(builtInTileTemplate(), fallback);
}

TEST(TileCredit, PlainTextOfAtMostTwoHundredCharacters) {
  EXPECT_EQ(chooseTileCredit(std::nullopt), std::nullopt);
  EXPECT_EQ(chooseTileCredit(std::string("Tiles © Example")), "Tiles © Example");
  // 200 characters of two bytes each pass; one more does not.
  std::string longest;
  for (int i = 0; i < 200; ++i) longest += "\xC3\xA9";
  EXPECT_EQ(chooseTileCredit(longest), longest);
  EXPECT_EQ(chooseTileCredit(longest + "e"), std::nullopt);
  EXPECT_EQ(chooseTileCredit(std::string("two\nlines")), std::nullopt);
  EXPECT_EQ(chooseTileCredit(std::string("\xFF\xFE")), std::nullopt);
}

TEST(VisibleTiles, CoverTheViewCentreFirst) {
  // A 512 by 512 view at zoom 2 whose corner is on the corner of tile (1, 1).
  const auto tiles = visibleTiles({256, 256}, 2, 512, 512);
  EXPECT_EQ(std::set<TileKey>(tiles.begin(), tiles.end()),
            (std::set<TileKey>{{2, 1, 1}, {2, 2, 1}, {2, 1, 2}, {2, 2, 2}}));
  // Off by half a tile: the middle tile first, rows outside the world left out.
  const auto shifted = visibleTiles({128, -300}, 2, 256, 512);
  ASSERT_FALSE(shifted.empty());
  for (const auto& tile : shifted) EXPECT_GE(tile.y, 0);
  EXPECT_EQ(shifted.front().y, 0);
}

TEST(VisibleTiles, WrapAcrossTheDateLine) {
  const auto tiles = visibleTiles({-128, 0}, 1, 256, 256);
  EXPECT_EQ(std::set<TileKey>(tiles.begin(), tiles.end()), (std::set<TileKey>{{1, 1, 0}, {1, 0, 0}}));
  // Wider than the world: each column once.
  const auto wide = visibleTiles({0, 0}, 0, 2000, 256);
  EXPECT_EQ(wide, (std::vector<TileKey>{{0, 0, 0}}));
}

TEST(LooksLikePng, ByMagicBytes) {
  EXPECT_TRUE(looksLikePng(std::string("\x89PNG\r\n\x1a\n rest", 13)));
  EXPECT_FALSE(looksLikePng("<html>"));
  EXPECT_FALSE(looksLikePng(""));
}

}  // namespace
}  // namespace lumarex
