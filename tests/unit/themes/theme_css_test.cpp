/*
 * Checks that numbers, colours and role names become exact CSS text, and that this text does not
 * depend on the locale of the process. Small tables pin down the formatting, and the midnight
 * sheet is searched for a few known fragments. For the locale tests, a scoped guard switches the C
 * and C++ locales to German habits, so that a sheet made inside it can be compared with one made
 * before.
 */
#include "themes/theme_css.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <locale>
#include <regex>
#include <string>

#include "themes/app_theme_variant.hpp"
#include "themes/css_number.hpp"
#include "themes/lumarex_theme.hpp"

namespace lumarex {
namespace {

// Shows rounding to four decimals without trailing zeros, so 0.123456 becomes 0.1235. A tiny
// negative value must lose its sign as well as its digits, and 1e9 is written without exponent or
// separators.
TEST(CssNumberTest, Table) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0"},       {28, "28"},           {1.2, "1.2"},   {0.84, "0.84"},     {-0.00001, "0"},
               {0.54, "0.54"}, {0.123456, "0.1235"}, {-3.5, "-3.5"}, {1e9, "1000000000"}};
  for (const auto& c : cases) EXPECT_EQ(cssNumber(c.value), c.text) << c.value;
}

TEST(CssNumberTest, ColorsAsCss) {
  EXPECT_EQ(cssColor(Color(0xFF2965F1)), "#2965f1");
  // Anything less than opaque switches from hex to rgba. The alpha byte DB is 219, and 219 / 255 =
  // 0.8588.
  EXPECT_EQ(cssColor(Color(0xDB000000)), "rgba(0,0,0,0.8588)");
  EXPECT_EQ(cssColor(Color(0x00000000)), "rgba(0,0,0,0)");
}

TEST(ThemeCssTest, CarriesThePaletteAndSizes) {
  const std::string css = themeCss(buildMidnightTheme());
  EXPECT_NE(css.find("@define-color lumarex_background #0f1522;"), std::string::npos);
  EXPECT_NE(css.find("@define-color lumarex_primary #2965f1;"), std::string::npos);
  EXPECT_NE(css.find("@define-color lumarex_sidebar #111826;"), std::string::npos);
  // An opacity of 0.84 is stored as the byte 214, and 214 / 255 comes out as 0.8392, not 0.84.
  EXPECT_NE(css.find("@define-color lumarex_muted rgba(216,224,234,0.8392);"), std::string::npos);
  EXPECT_NE(css.find(".lumarex-title-large {\n  font-size: 15px; font-weight: 400;"), std::string::npos);
  EXPECT_NE(css.find("min-height: 28px"), std::string::npos);
  EXPECT_NE(css.find("box-shadow: inset 0 0 0 0.2px #2965f1"), std::string::npos);
}

TEST(ThemeCssTest, TextRoleClassNames) {
  // Each capital letter turns into a hyphen and its small form, behind a common prefix.
  EXPECT_EQ(textRoleClass("titleLarge"), "lumarex-title-large");
  EXPECT_EQ(textRoleClass("bodySmall"), "lumarex-body-small");
}

// A numeric facet with a decimal comma, as under a German locale.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // A character with the value 3, not the digit: groups of three, so a billion would print as
  // 1.000.000.000.
  std::string do_grouping() const override { return "\3"; }
};

// Both locales belong to the whole process, so the change is tied to a scope and undone by the
// destructor.
class GermanLocale {
 public:
  GermanLocale() : previousCxx_(std::locale()) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string the pointer refers
    // to.
    previousC_ = previous ? previous : "C";
    cLocaleSet_ =
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
    // The new locale takes ownership of the facet, so it is not deleted here.
    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  }
  ~GermanLocale() {
    std::setlocale(LC_NUMERIC, previousC_.c_str());
    std::locale::global(previousCxx_);
  }
  bool cLocaleSet() const { return cLocaleSet_; }

 private:
  std::locale previousCxx_;
  std::string previousC_;
  bool cLocaleSet_ = false;
};

TEST(ThemeCssTest, IdenticalUnderAGermanLocale) {
  for (AppThemeVariant variant : kAppThemeVariants) {
    const ThemeData theme = buildThemeFor(variant, Brightness::dark);
    const std::string reference = themeCss(theme);
    std::string german;
    bool cLocale = false;
    {
      // The inner block ends the German locale before the expectations and regular expressions
      // run.
      GermanLocale de;
      cLocale = de.cLocaleSet();
      german = themeCss(theme);
    }
    EXPECT_EQ(german, reference) << appThemeVariantName(variant);
    // A decimal comma would show as "1,2px" or as a fifth field in rgba().
    EXPECT_FALSE(std::regex_search(german, std::regex("[0-9],[0-9]+px"))) << appThemeVariantName(variant);
    const std::regex rgba("rgba\\(([^)]*)\\)");
    for (auto it = std::sregex_iterator(german.begin(), german.end(), rgba); it != std::sregex_iterator(); ++it) {
      const std::string fields = (*it)[1].str();
      // Four fields need three commas; an alpha written as 0,8588 would add a fourth.
      EXPECT_EQ(std::count(fields.begin(), fields.end(), ','), 3) << fields;
    }
    if (!cLocale && variant == AppThemeVariant::system) {
      std::printf("de_DE.UTF-8 is not installed: only the C++ locale was switched\n");
    }
  }
}

TEST(ThemeCssTest, GermanCLocaleReallyUsesACommaWhenInstalled) {
  GermanLocale de;
  if (!de.cLocaleSet()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  EXPECT_STREQ(buffer, "1,5");  // the guard above really changes printf
  EXPECT_EQ(cssNumber(1.5), "1.5");
}

}  // namespace
}  // namespace lumarex
