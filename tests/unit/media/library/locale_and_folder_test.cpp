/*
 * Checks how a list of preferred locale names resolves to one supported language, and how the
 * default albums folder is found. The locale tests parse platform names and pass them, in order of
 * preference, to the resolver with a list of supported locales. The folder tests work in a
 * temporary home, write a user-dirs.dirs file there and compare the resolved path, so the real
 * home is not touched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "l10n/app_locale.hpp"
#include "media/library/default_albums_folder.hpp"

namespace lumarex {
namespace {

// Returns an optional so that the table can hold both an empty list and no list at all; the order
// of the names is kept because the resolver goes by it.
std::optional<std::vector<AppLocale>> preferred(std::vector<std::string> names) {
  std::vector<AppLocale> out;
  for (const auto& n : names) out.push_back(AppLocale::parse(n));
  return out;
}

TEST(AppLocale, ParsesPlatformAndTagNames) {
  EXPECT_EQ(AppLocale::parse("de_AT"), (AppLocale{"de", "", "AT"}));
  EXPECT_EQ(AppLocale::parse("fr-CA"), (AppLocale{"fr", "", "CA"}));
  EXPECT_EQ(AppLocale::parse("en_US.UTF-8"), (AppLocale{"en", "", "US"}));
  // The part after "@" is dropped and does not become a script; likewise the encoding after the
  // dot in the line above.
  EXPECT_EQ(AppLocale::parse("sr_RS@latin"), (AppLocale{"sr", "", "RS"}));
  EXPECT_EQ(AppLocale::parse("zh-Hans-CN"), (AppLocale{"zh", "Hans", "CN"}));
  EXPECT_EQ(AppLocale::parse("es-419"), (AppLocale{"es", "", "419"}));
  EXPECT_EQ(AppLocale::parse("DE"), (AppLocale{"de", "", ""}));
  // "C" is parsed like any language code. It matches nothing supported, so the resolver passes
  // over it.
  EXPECT_EQ(AppLocale::parse("C"), (AppLocale{"c", "", ""}));
}

TEST(AppLocale, ResolvesToOneOfTheSixLanguages) {
  const auto& supported = supportedAppLocales();
  ASSERT_EQ(supported.size(), 6u);
  std::vector<std::string> order;
  for (const auto& l : supported) order.push_back(l.languageCode);
  EXPECT_THAT(order, ::testing::ElementsAre("de", "en", "es", "fr", "it", "ro"));

  struct Case {
    std::optional<std::vector<AppLocale>> preferred;
    std::string language;
  };
  // The first preference with a supported language wins, whatever its region: "ja_JP" is skipped
  // and "de_AT" gives "de". The old code "mo" counts as "ro", so {"mo_MD", "it"} gives "ro" before
  // "it" is considered.
  const std::vector<Case> cases{
      {preferred({"fr_CA", "en_US"}), "fr"},
      {preferred({"ja_JP", "de_AT"}), "de"},
      {preferred({"ja_JP"}), "en"},
      {preferred({}), "en"},
      {std::nullopt, "en"},
      {preferred({"mo"}), "ro"},
      {preferred({"mo_MD", "it"}), "ro"},
      {preferred({"iw_IL", "in_ID", "es_MX"}), "es"},
      {preferred({"pt_BR", "C", "it_CH"}), "it"},
      {preferred({"it"}), "it"},
  };
  for (const auto& c : cases) {
    AppLocale resolved = resolveAppLocale(c.preferred, supported);
    EXPECT_EQ(resolved, (AppLocale{c.language, "", ""})) << c.language;
  }
}

TEST(AppLocale, DeprecatedCodesMatchTheirCurrentOnesAndEnglishIsTheFallback) {
  // Neither language is among the six supported ones, so the mapping of "iw" and "in" needs a list
  // of its own to show.
  std::vector<AppLocale> hebrewAndIndonesian{{"he", "", ""}, {"id", "", ""}};
  EXPECT_EQ(resolveAppLocale(preferred({"iw"}), hebrewAndIndonesian).languageCode, "he");
  EXPECT_EQ(resolveAppLocale(preferred({"in_ID"}), hebrewAndIndonesian).languageCode, "id");
  // Without English among the supported locales, the first one.
  EXPECT_EQ(resolveAppLocale(preferred({"ja"}), hebrewAndIndonesian).languageCode, "he");
  // A later supported locale with the same language replaces the earlier.
  std::vector<AppLocale> twoFrench{{"fr", "", "FR"}, {"en", "", ""}, {"fr", "", "CH"}};
  EXPECT_EQ(resolveAppLocale(preferred({"fr_BE"}), twoFrench), (AppLocale{"fr", "", "CH"}));
}

class PicturesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lumarex-home-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home = pattern;
    std::filesystem::create_directories(home / ".config");
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the tear-down.
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  // Opening truncates the file, so each case replaces the one before. The temporary stream is
  // closed at the end of the statement, before resolve() reads.
  void userDirs(const std::string& contents) { std::ofstream(home / ".config" / "user-dirs.dirs") << contents; }
  DefaultAlbumsFolderConfiguration resolve() {
    return runUntilComplete(resolvePlatformDefaultAlbumsFolderConfiguration({home.string(), std::nullopt}));
  }
  std::filesystem::path home;
};

TEST_F(PicturesFolder, ComesFromUserDirsWithOnlyHomeExpanded) {
  const std::string h = home.string();
  // Only a leading $HOME is expanded. Command substitution, ${HOME} and relative values are
  // rejected in favour of Pictures in the home folder, while an empty value lets a later line
  // count. The result is normalised: "/srv/a//b/../c" becomes "/srv/a/c" before "Lumarex" is
  // appended.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", h + "/Bilder/Lumarex"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"$HOME/Fotos/\"  \n", h + "/Fotos/Lumarex"},
      {"XDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos/Lumarex"},
      {"XDG_PICTURES_DIR=/srv/a//b/../c\n", "/srv/a/c/Lumarex"},
      {"XDG_PICTURES_DIR=\"\"\nXDG_PICTURES_DIR=\"$HOME/Second\"\n", h + "/Second/Lumarex"},
      {"XDG_PICTURES_DIR=\"$(rm -rf ~)/x\"\n", h + "/Pictures/Lumarex"},
      {"XDG_PICTURES_DIR=\"${HOME}/x\"\n", h + "/Pictures/Lumarex"},
      {"XDG_PICTURES_DIR=\"Pictures\"\n", h + "/Pictures/Lumarex"},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", h + "/Pictures/Lumarex"},
      {"", h + "/Pictures/Lumarex"},
  };
  for (const auto& [contents, expected] : cases) {
    SCOPED_TRACE(contents);
    userDirs(contents);
    EXPECT_EQ(resolve(), (DefaultAlbumsFolderConfiguration{true, expected}));
  }
}

TEST_F(PicturesFolder, MissingFileMeansPicturesInHome) {
  EXPECT_EQ(resolve(), (DefaultAlbumsFolderConfiguration{true, home.string() + "/Pictures/Lumarex"}));
}

TEST_F(PicturesFolder, ConfigFolderCanBeGivenAndHomeIsRequired) {
  auto other = home / "elsewhere";
  std::filesystem::create_directories(other);
  std::ofstream(other / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Other\"\n";
  auto config = runUntilComplete(resolvePlatformDefaultAlbumsFolderConfiguration({home.string(), other}));
  EXPECT_EQ(config.path, home.string() + "/Other/Lumarex");
  // A missing and a blank home both give the default-constructed configuration, although the given
  // config folder holds a usable file.
  for (std::optional<std::string> none : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    auto unsupported = runUntilComplete(resolvePlatformDefaultAlbumsFolderConfiguration({none, other}));
    EXPECT_EQ(unsupported, DefaultAlbumsFolderConfiguration{});
  }
}

TEST_F(PicturesFolder, AUserDirsFileThatCannotBeReadFailsTheResolution) {
  // A folder under the file's name cannot be read as a file, whoever runs
  // the test.
  std::filesystem::create_directories(home / ".config" / "user-dirs.dirs");
  // An unreadable file is an error and must not be mistaken for a missing one, which falls back to
  // Pictures.
  EXPECT_THROW(resolve(), std::system_error);
}

}  // namespace
}  // namespace lumarex
