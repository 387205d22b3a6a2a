/*
 * Checks the message catalogue with real entries in six languages. A locale string is reduced to
 * its language code, the code selects an AppLocalizations object, and its accessors put arguments
 * and plural forms into the text. A count takes the form for exactly that number if the entry has
 * one, then the form of the language's category, then other, so the expected texts depend on which
 * forms each entry holds. Later tests also walk the generated key list and read a catalogue from
 * several threads.
 */
#include "l10n/app_localizations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "l10n/catalogue_constants.hpp"
#include "l10n/catalogue_index.hpp"

namespace lumarex {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const AppLocalizations& de() {
  return lookupAppLocalizations("de");
}
const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}
const AppLocalizations& es() {
  return lookupAppLocalizations("es");
}
const AppLocalizations& fr() {
  return lookupAppLocalizations("fr");
}
const AppLocalizations& it() {
  return lookupAppLocalizations("it");
}
const AppLocalizations& ro() {
  return lookupAppLocalizations("ro");
}

TEST(SupportedLocales, AreTheSixLanguagesInOrder) {
  EXPECT_THAT(kSupportedLocales, ::testing::ElementsAre("de", "en", "es", "fr", "it", "ro"));
  for (const auto code : kSupportedLocales) {
    EXPECT_EQ(lookupAppLocalizations(code).localeName(), code);
  }
}

TEST(LookupAppLocalizations, TakesTheCanonicalLanguageOfALocale) {
  // Letter case, region, script, encoding and modifier make no difference, and both - and _
  // separate the parts. mo is an older code for Romanian and maps to ro.
  const std::pair<const char*, const char*> cases[] = {
      {"en_US", "en"}, {"en-GB", "en"},       {"EN", "en"},         {"mo", "ro"},
      {"mo_MD", "ro"}, {"ro_RO.UTF-8", "ro"}, {"fr_CA@euro", "fr"}, {"de-Latn-AT", "de"},
  };
  for (const auto& [locale, language] : cases) {
    EXPECT_TRUE(isSupportedLocale(locale)) << locale;
    EXPECT_EQ(lookupAppLocalizations(locale).localeName(), language) << locale;
  }
}

TEST(LookupAppLocalizations, RefusesAnUnsupportedLanguage) {
  // iw is an older code for Hebrew. It is known, as the last check shows, but its canonical form
  // he is not among the six languages.
  for (const char* locale : {"ja", "pt_BR", "", "C", "iw"}) {
    EXPECT_FALSE(isSupportedLocale(locale)) << locale;
  }
  try {
    lookupAppLocalizations("pt-BR");
    FAIL() << "no error for pt-BR";
  } catch (const UnsupportedLocaleError& error) {
    EXPECT_THAT(error.what(),
                ::testing::StartsWith("AppLocalizations.delegate failed to load unsupported locale \"pt_BR\"."));
  }
  EXPECT_EQ(canonicalLanguageCode("iw_IL"), "he");
}

// Exact forms, the language's category and the fallback to other, over real
// catalogue entries.
TEST(PluralChoice, RomanianOneFewOther) {
  // 0 and numbers whose remainder by 100 is 1 to 19 take few, the rest take other with "de": 119
  // leaves 19, 120 leaves 20. 101 leaves 1 and is still few, since just 1 itself takes one.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 fotografii"},      {1, "1 fotografie"},     {2, "2 fotografii"},     {19, "19 fotografii"},
      {20, "20 de fotografii"}, {101, "101 fotografii"}, {119, "119 fotografii"}, {120, "120 de fotografii"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(ro().occasionsItemCount(n), text) << n;
}

TEST(PluralChoice, FrenchZeroTakesTheOneFormUnlessTheEntryHasZero) {
  // trashSummary has no zero form, so French 0 goes by its category, one. albumItemCount has a
  // zero form, and the exact form wins.
  EXPECT_EQ(fr().trashSummary(0), "0 élément");
  EXPECT_EQ(fr().trashSummary(1), "1 élément");
  EXPECT_EQ(fr().trashSummary(2), "2 éléments");
  EXPECT_EQ(fr().albumItemCount(0), "Aucun élément");
  EXPECT_EQ(fr().albumItemCount(1), "1 élément");
  EXPECT_EQ(en().albumItemCount(0), "No items");
  EXPECT_EQ(ro().albumItemCount(0), "Niciun element");
}

TEST(PluralChoice, AMillionTakesOtherInSpanishFrenchAndItalian) {
  EXPECT_EQ(es().occasionsItemCount(1), "1 foto");
  // A million falls into the category many in these three languages. No form exists for many, so
  // the text is that of other.
  EXPECT_EQ(es().occasionsItemCount(1000000), "1000000 fotos");
  EXPECT_EQ(it().occasionsItemCount(1), "1 foto");
  EXPECT_EQ(it().occasionsItemCount(1000000), "1000000 foto");
  EXPECT_EQ(fr().occasionsItemCount(1000000), "1000000 photos");
}

TEST(PluralChoice, ATwoFormWinsForTwoInEveryLanguage) {
  EXPECT_EQ(ro().duplicatesCopies(2), "2 copii");
  EXPECT_EQ(ro().duplicatesCopies(3), "3 copii");
  EXPECT_EQ(ro().duplicatesCopies(20), "20 de copii");
  EXPECT_EQ(en().duplicatesCopies(2), "2 copies");
  EXPECT_EQ(en().duplicatesCopies(3), "3 copies");
  EXPECT_EQ(en().occasionsMultipleCountries(2), "2 countries");
  EXPECT_EQ(de().duplicatesCopies(1), "1 Kopien");  // no one form: other
}

TEST(PluralChoice, AnEmptyZeroFormGivesAnEmptyText) {
  // An empty form is a valid result and must not fall through to other, which would give a
  // sentence about 0.
  EXPECT_EQ(en().exportLibrarySkipped(0), "");
  EXPECT_EQ(en().exportLibrarySkipped(4), "4 were already there");
}

TEST(PartialPlurals, SeveralChoicesInOneMessage) {
  EXPECT_EQ(en().albumMediaSummary(3, 0, 3), "3 items (0 photos, 3 videos)");
  EXPECT_EQ(ro().albumMediaSummary(3, 0, 3), "3 elemente (0 fotografii, 3 videoclipuri)");
  EXPECT_EQ(en().albumMediaSummary(1, 1, 0), "1 item (1 photo, 0 videos)");
  // Each count picks its form on its own: 25 and 24 take other and bring "de", while 1 takes one.
  EXPECT_EQ(ro().albumMediaSummary(25, 1, 24), "25 de elemente (1 fotografie, 24 de videoclipuri)");
}

TEST(PartialPlurals, TheChoiceSitsBetweenTheTextArguments) {
  EXPECT_EQ(en().sharedActivityNotificationItemsAddedBody("Ana", 1, "Summer"), "Ana added 1 item to Summer.");
  EXPECT_EQ(de().sharedActivityNotificationItemsAddedBody("Ana", 7, "Sommer"),
            "Ana hat 7 Elemente zu Sommer hinzugefügt.");
  // The Italian one form writes the number as a word, so a form need not contain its count.
  EXPECT_EQ(it().mapPlaceTitleWithOthers("Roma", 1), "Roma e un altro album");
  EXPECT_EQ(it().mapPlaceTitleWithOthers("Roma", 4), "Roma e altri 4 album");
  EXPECT_EQ(ro().mapPlaceTitleWithOthers("Iași", 20), "Iași și încă 20 de albume");
}

TEST(Arguments, LanguagesPlaceThemInTheirOwnOrder) {
  EXPECT_EQ(en().shareAlbumInvitationSentMessage("a@b.c", "Trip"), "Sent a shared album invitation to a@b.c for Trip.");
  EXPECT_EQ(de().shareAlbumInvitationSentMessage("a@b.c", "Trip"),
            "Einladung zum geteilten Album Trip an a@b.c gesendet.");
  EXPECT_THAT(de().accountEmailChangeWaitingMessage("a@b.c", "1. Mai"),
              ::testing::StartsWith("Ihre Adresse ändert sich am 1. Mai in a@b.c."));
  // Text arguments go in unchanged: no quoting, no escaping, braces stay braces.
  EXPECT_EQ(en().albumDeletedMessage("<b>{count}</b> & \"x\""), "Deleted <b>{count}</b> & \"x\".");
}

TEST(Arguments, IntegersAreNeverGrouped) {
  for (const auto code : kSupportedLocales) {
    // The second number needs more than 32 bits. Searching for the digits as an unbroken run fails
    // if a grouping sign gets between them.
    const std::string text = lookupAppLocalizations(code).cameraImportProgressLabel(1234567, 9876543210);
    EXPECT_THAT(text, HasSubstr("1234567")) << code;
    EXPECT_THAT(text, HasSubstr("9876543210")) << code;
  }
  EXPECT_EQ(de().cameraImportProgressLabel(1234567, -12), "Medien werden importiert: 1234567 von -12");
}

TEST(Catalogue, KeysThatShareTextsReadTheSame) {
  for (const auto code : kSupportedLocales) {
    const auto& l = lookupAppLocalizations(code);
    EXPECT_EQ(l.deleteMediaConfirmAction(), l.deleteConfirmAction()) << code;
    EXPECT_EQ(l.syncProblemDialogTitle(), l.syncStatusErrorDialogTitle()) << code;
    EXPECT_EQ(l.exportFolderInLibraryChooseAction(), l.firstRunSetupChooseFolderAction()) << code;
    EXPECT_EQ(l.firstRunSetupExistingFoldersConfirmAction(), l.twoStepChallengeConfirmAction()) << code;
    EXPECT_EQ(l.appTitle(), "Lumarex") << code;
  }
}

TEST(Catalogue, TheRenameHintNamesTheFileManager) {
  for (const auto code : kSupportedLocales) {
    EXPECT_THAT(std::string(lookupAppLocalizations(code).linkedFolderRenameUnavailableMessage()),
                Not(HasSubstr("Finder")))
        << code;
  }
  // The search above would also pass for an empty text, so the English wording is checked as well.
  EXPECT_THAT(std::string(en().linkedFolderRenameUnavailableMessage()), HasSubstr("in your file manager"));
}

TEST(Catalogue, AddressesComeFromTheBuild) {
  for (const auto code : kSupportedLocales) {
    const auto& l = lookupAppLocalizations(code);
    EXPECT_THAT(l.ownStorageLimitationNoWebViewer(), HasSubstr(std::string(kWebAppAddress))) << code;
    EXPECT_THAT(l.helpCreditsPlacesBody(), HasSubstr("(" + std::string(kPlaceListSourceDomain) + ")")) << code;
  }
}

// Every accessor, called by name through the generated list, gives a text in
// every language.
TEST(Catalogue, EveryAccessorHasATextInEveryLanguage) {
  const auto keys = messageKeys();
  // The lower bound keeps an empty or shortened list from passing the loop below unnoticed.
  ASSERT_GE(keys.size(), 1342u);
  for (const auto code : kSupportedLocales) {
    const auto& l = lookupAppLocalizations(code);
    for (const auto& key : keys) {
      std::vector<l10n_tables::MessageArg> args;
      for (const auto& param : key.params) {
        if (param.type == MessageParam::Type::integer) {
          // 0 would reach zero forms that are empty on purpose, such as that of
          // exportLibrarySkipped, and fail the check below; 3 does not.
          args.emplace_back(std::int64_t{3});
        } else {
          args.emplace_back(std::string_view{"x"});
        }
      }
      EXPECT_FALSE(key.invoke(l, args).empty()) << code << " " << key.name;
    }
  }
  // ASSERT ends the test here on a null pointer, before the next line reads through it.
  ASSERT_NE(findMessageKey("albumMediaSummary"), nullptr);
  EXPECT_EQ(findMessageKey("albumMediaSummary")->params.size(), 3u);
  EXPECT_EQ(findMessageKey("noSuchKey"), nullptr);
}

TEST(Catalogue, CanBeReadFromSeveralThreadsAtOnce) {
  const std::string expected = ro().albumMediaSummary(120, 101, 19);
  std::vector<std::thread> threads;
  // Each thread has its own slot, made before the threads start, so the counters need no lock.
  // They are read after all threads are joined.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (lookupAppLocalizations("ro_RO").albumMediaSummary(120, 101, 19) != expected) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_THAT(mismatches, ::testing::Each(0));
}

}  // namespace
}  // namespace lumarex
