#include "models/intelligence/media_place_name.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumarex {
namespace {

TEST(MediaPlaceName, WritesItsKeysInOrderAndOnlyTheTextsItHas) {
  EXPECT_EQ((MediaPlaceName{"Town", "Region", "RO", "Romania"}).toJson().dump(),
            R"({"t":"Town","r":"Region","c":"RO","n":"Romania"})");
  EXPECT_EQ((MediaPlaceName{"Town", "", "", ""}).toJson().dump(), R"({"t":"Town","c":""})");
}

TEST(MediaPlaceName, ReadsWhatItCanAndNothingWithoutATown) {
  struct Case {
    const char* json;
    std::optional<MediaPlaceName> name;
  };
  const std::vector<Case> cases = {
      {R"({"t":"Town","r":"R","c":"RO","n":"Romania"})", MediaPlaceName{"Town", "R", "RO", "Romania"}},
      {R"({"t":"Town","r":5,"c":null,"n":["x"]})", MediaPlaceName{"Town", "", "", ""}},
      {R"({"t":"","c":"RO"})", std::nullopt},
      {R"({"t":3})", std::nullopt},
      {R"({"c":"RO"})", std::nullopt},
      {R"(["Town"])", std::nullopt},
      {R"("Town")", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto name = MediaPlaceName::fromJson(nlohmann::json::parse(c.json));
    EXPECT_EQ(name, c.name) << c.json;
    if (name && c.name) EXPECT_EQ(name->countryName, c.name->countryName) << c.json;
  }
}

TEST(MediaPlaceName, EqualityLeavesOutTheCountryName) {
  EXPECT_EQ((MediaPlaceName{"T", "R", "C", "one"}), (MediaPlaceName{"T", "R", "C", ""}));
  EXPECT_NE((MediaPlaceName{"T", "R", "C", "n"}), (MediaPlaceName{"T", "R", "D", "n"}));
  EXPECT_NE((MediaPlaceName{"T", "R", "C", "n"}), (MediaPlaceName{"T", "", "C", "n"}));
  EXPECT_EQ((MediaPlaceName{"T", "", "C", "Country"}).label(), "T, Country");
  EXPECT_EQ((MediaPlaceName{"T", "", "C", ""}).label(), "T");
}

}  // namespace
}  // namespace lumarex
