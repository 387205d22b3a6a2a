// The in-app help: its fourteen sections in every language, the search over
// them, and the catalogue texts that once promised what the app does not do.
#include "models/help/help_section.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/catalogue_constants.hpp"

namespace lumarex {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

std::vector<std::string> ids(const std::vector<HelpSection>& sections) {
  std::vector<std::string> out;
  for (const HelpSection& section : sections) out.push_back(section.id);
  return out;
}

std::vector<std::string> entryTitles(const HelpSection& section) {
  std::vector<std::string> out;
  for (const HelpEntry& entry : section.entries) out.push_back(entry.title);
  return out;
}

const HelpSection& byId(const std::vector<HelpSection>& sections, const std::string& id) {
  for (const HelpSection& section : sections) {
    if (section.id == id) return section;
  }
  throw std::out_of_range(id);
}

const std::vector<std::string> kIds{"start",   "albums", "browsing", "viewing", "editing", "organising", "trash",
                                    "finding", "camera", "account",  "sync",    "sharing", "privacy",    "credits"};

TEST(HelpSections, FourteenSectionsAndSixtyEightEntriesInEveryLanguage) {
  for (const auto code : kSupportedLocales) {
    const auto sections = buildHelpSections(lookupAppLocalizations(code));
    EXPECT_EQ(ids(sections), kIds) << code;
    std::size_t entries = 0;
    for (const HelpSection& section : sections) entries += section.entries.size();
    EXPECT_EQ(entries, 68u) << code;
    const std::vector<std::size_t> perSection{4, 6, 5, 6, 5, 4, 4, 6, 3, 5, 6, 7, 4, 3};
    for (std::size_t i = 0; i < sections.size() && i < perSection.size(); ++i) {
      EXPECT_EQ(sections[i].entries.size(), perSection[i]) << code << " " << sections[i].id;
    }
  }
}

// Every text the help shows is there, filled in, and plain text; the
// credits name where the place list comes from.
TEST(HelpSections, EveryTextIsFilledInEveryLanguage) {
  for (const auto code : kSupportedLocales) {
    const auto sections = buildHelpSections(lookupAppLocalizations(code));
    auto check = [code](const std::string& text, const std::string& where) {
      EXPECT_FALSE(text.empty()) << code << " " << where;
      EXPECT_THAT(text, Not(HasSubstr("{"))) << code << " " << where;
      EXPECT_THAT(text, Not(HasSubstr("}"))) << code << " " << where;
    };
    for (const HelpSection& section : sections) {
      check(section.title, section.id + " title");
      check(section.summary, section.id + " summary");
      for (const HelpEntry& entry : section.entries) {
        check(entry.title, section.id + " entry");
        check(entry.body, section.id + " " + entry.title);
      }
    }
    EXPECT_THAT(byId(sections, "credits").entries[0].body, HasSubstr(std::string(kPlaceListSourceDomain))) << code;
  }
}

// The domain the credits name is the one the place list's notice credits.
TEST(HelpSections, TheCreditedDomainIsTheNoticesOwn) {
  std::ifstream notice(std::filesystem::path(LUMAREX_SOURCE_ASSET_DIR) / "geo" / "NOTICE");
  ASSERT_TRUE(notice.good());
  std::stringstream text;
  text << notice.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr(std::string(kPlaceListSourceDomain)));
}

// The sign-in through another provider's account is no entry of the help.
TEST(HelpSections, TheAccountSectionLeavesOutTheForeignSignIn) {
  for (const auto code : kSupportedLocales) {
    const auto& texts = lookupAppLocalizations(code);
    const auto sections = buildHelpSections(texts);
    const HelpSection& account = byId(sections, "account");
    EXPECT_EQ(entryTitles(account),
              (std::vector<std::string>{texts.helpAccountCreateTitle(), texts.helpAccountProfileTitle(),
                                        texts.helpAccountTwoStepTitle(), texts.devicesAction(),
                                        texts.helpAccountDeleteTitle()}))
        << code;
  }
}

struct SearchCase {
  const char* name;
  std::string query;
  // The sections left, in order; empty for none.
  std::vector<std::string> sections;
  // The section to look into, and the titles of the entries it keeps
  // (all of them when empty and `all`).
  std::string inspect;
  bool all = true;
  std::vector<std::string> entries;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class HelpSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(HelpSearch, KeepsWhatHoldsTheQuery) {
  const SearchCase& c = GetParam();
  const auto sections = buildHelpSections(en());
  const auto left = filterHelpSections(sections, c.query);
  if (!c.sections.empty()) {
    EXPECT_EQ(ids(left), c.sections);
  }
  if (c.inspect.empty()) {
    if (c.sections.empty()) EXPECT_TRUE(left.empty()) << ::testing::PrintToString(ids(left));
    return;
  }
  const HelpSection& found = byId(left, c.inspect);
  const HelpSection& built = byId(sections, c.inspect);
  EXPECT_EQ(found.title, built.title);
  EXPECT_EQ(found.summary, built.summary);
  EXPECT_EQ(found.icon, built.icon);
  if (c.all) {
    EXPECT_EQ(found, built);
  } else {
    EXPECT_EQ(entryTitles(found), c.entries);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelpSearch,
    ::testing::Values(SearchCase{.name = "blank", .query = "", .sections = kIds},
                      SearchCase{.name = "spaces", .query = " \t  ", .sections = kIds},
                      // In the title "The trash": every entry stays, though none holds it.
                      SearchCase{.name = "title", .query = "TRASH", .inspect = "trash"},
                      SearchCase{.name = "padded", .query = "  the trash\n", .inspect = "trash"},
                      // Only the trash section's summary says "thirty days".
                      SearchCase{.name = "summary", .query = "thirty", .sections = {"trash"}, .inspect = "trash"},
                      // One entry's body, one entry left, the heading kept.
                      SearchCase{.name = "entry",
                                 .query = "authenticator",
                                 .sections = {"account"},
                                 .inspect = "account",
                                 .all = false,
                                 .entries = {"Two-step verification"}},
                      SearchCase{.name = "inner spaces", .query = "empty  trash"},
                      SearchCase{.name = "nowhere", .query = "zzzqqq"},
                      // Accents are not folded.
                      SearchCase{.name = "accent", .query = "constanta"},
                      // Regular expression characters are plain characters.
                      SearchCase{.name = "regex", .query = ".*"}, SearchCase{.name = "brackets", .query = "[a-z]+"}));

// Ids are never searched: "credits", or any other id, finds only the
// sections whose texts hold it.
TEST(HelpSearchIds, AnIdFindsOnlyWhatItsTextsHold) {
  const auto sections = buildHelpSections(en());
  for (const std::string& id : kIds) {
    std::vector<std::string> expected;
    for (const HelpSection& section : sections) {
      bool holds = HelpEntry{section.title, section.summary}.matches(id);
      for (const HelpEntry& entry : section.entries) holds = holds || entry.matches(id);
      if (holds) expected.push_back(section.id);
    }
    EXPECT_EQ(ids(filterHelpSections(sections, id)), expected) << id;
  }
}

// "zuruck" without its accent does not find the German "zurück".
TEST(HelpSearchIds, AccentsAreNotFolded) {
  const auto sections = buildHelpSections(lookupAppLocalizations("de"));
  EXPECT_FALSE(filterHelpSections(sections, "zurück").empty());
  EXPECT_TRUE(filterHelpSections(sections, "zuruck").empty());
  // Lower-casing is Unicode's, not ASCII's.
  EXPECT_EQ(ids(filterHelpSections(sections, "ZURÜCK")), ids(filterHelpSections(sections, "zurück")));
}

// Whatever is typed, the search answers.
TEST(HelpSearchIds, AnyQueryIsAPlainSubstringTest) {
  const auto sections = buildHelpSections(en());
  EXPECT_TRUE(filterHelpSections(sections, std::string(10000, 'a')).empty());
  EXPECT_TRUE(filterHelpSections(sections, std::string("tr\xff\xfe"
                                                       "ash"))
                  .empty());
  // A query that is only an invalid byte reads as U+FFFD, found nowhere.
  EXPECT_TRUE(filterHelpSections(sections, "\xc3").empty());
}

// The texts that promised what this app does not do are gone in every
// language: the screen that may sleep and the touch screen, product names
// of phones, the map that sent nothing, syncing "on a phone", events
// grouped by date without places, the camera watched "on a phone", shared
// activity told "on your phone", and the map credited to one named source
// although the tile server can be switched.
TEST(HelpTexts, OldPromisesAreGone) {
  struct Old {
    const char* code;
    std::vector<std::string> controls;  // helpViewingControlsBody
    std::string mapNothingSent;         // helpFindingMapBody
    std::string phone;                  // helpSyncNetworkBody
    std::string groupedByDate;          // occasionsNoPlacesDescription
    std::string cameraOnAPhone;         // helpCameraImportBody
    std::string toldOnYourPhone;        // helpSharingNotificationsBody
  };
  const std::vector<Old> table{
      {"en",
       {"sleep", "Touch the screen"},
       "not sent anywhere",
       "phone",
       "grouped by date",
       "On a phone",
       "on your phone"},
      {"de",
       {"Ruhezustand", "Berühren Sie"},
       "nirgendwohin",
       "Smartphone",
       "nach Datum gruppiert",
       "Auf einem Smartphone",
       "auf Ihrem Smartphone"},
      {"es",
       {"apagarse", "Toca la pantalla"},
       "ningún sitio",
       "teléfono",
       "agrupando por fecha",
       "En un teléfono",
       "en tu teléfono"},
      {"fr",
       {"veille", "Touchez"},
       "nulle part",
       "téléphone",
       "regroupés par date",
       "Sur un téléphone",
       "sur votre téléphone"},
      {"it",
       {"spegnersi", "Tocca lo schermo"},
       "nessuna parte",
       "telefono",
       "raggruppati per data",
       "Sul telefono",
       "anche sul telefono"},
      {"ro", {"stinge", "Atinge ecranul"}, "nicăieri", "telefon", "după dată", "Pe telefon", "pe telefon"},
  };
  for (const Old& old : table) {
    const auto& l = lookupAppLocalizations(old.code);
    for (const std::string& part : old.controls) {
      EXPECT_THAT(l.helpViewingControlsBody(), Not(HasSubstr(part))) << old.code;
    }
    EXPECT_THAT(l.helpViewingFormatsTitle(), Not(HasSubstr("iPhone"))) << old.code;
    EXPECT_THAT(l.helpViewingFormatsBody(), Not(HasSubstr("iPhone"))) << old.code;
    EXPECT_THAT(l.helpFindingMapBody(), Not(HasSubstr(old.mapNothingSent))) << old.code;
    EXPECT_THAT(l.helpSyncNetworkBody(), Not(HasSubstr(old.phone))) << old.code;
    EXPECT_THAT(l.occasionsNoPlacesDescription(), Not(HasSubstr(old.groupedByDate))) << old.code;
    EXPECT_THAT(l.helpCameraImportBody(), Not(HasSubstr(old.cameraOnAPhone))) << old.code;
    EXPECT_THAT(l.helpSharingNotificationsBody(), Not(HasSubstr(old.toldOnYourPhone))) << old.code;
    EXPECT_THAT(l.helpCreditsMapBody(), Not(HasSubstr("OpenStreetMap"))) << old.code;
  }
  EXPECT_THAT(en().helpViewingControlsBody(), HasSubstr("Click the picture"));
  EXPECT_THAT(en().helpViewingFormatsTitle(), HasSubstr("Camera and phone formats"));
  EXPECT_THAT(en().helpViewingFormatsBody(), HasSubstr("the HEIC pictures many phones take"));
  // The map's help agrees with the map's own note: the area on screen is
  // asked for.
  EXPECT_THAT(en().helpFindingMapBody(), HasSubstr("the area on screen is requested"));
  EXPECT_THAT(en().mapPrivacyNote(), HasSubstr("the area on screen is requested"));
  EXPECT_THAT(en().helpCameraImportBody(), HasSubstr("no camera library of its own"));
  EXPECT_THAT(en().helpSharingNotificationsBody(), HasSubstr("desktop notification"));
  EXPECT_THAT(en().helpCreditsMapBody(), HasSubstr("a map tile service"));
}

}  // namespace
}  // namespace lumarex
