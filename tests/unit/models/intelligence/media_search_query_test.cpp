/*
 * Checks how free search text turns into a media query: leftover words, places, a date range, a
 * media type and the favourites flag. Most cases are rows of one table, run by a parameterised
 * test that fixes the time zone, converts the row's local dates into instants and compares the
 * parsed query with the expected one. Plain tests add what a row cannot hold: each entry of the
 * word lists, a day whose midnight is skipped, a very long text and random bytes. The rest cover
 * the sorted place list and the month names and day pattern read for a locale. Wherever an
 * expected instant is built from local time, the zone must be set first.
 */
#include "models/intelligence/media_search_query.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using localtime::CivilTime;
using localtime::Moment;

// January comes first, so the index is the month number minus one. The list serves both as parser
// input and as the expected result of reading the symbols for "de".
const std::vector<std::string> kGermanMonths{"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                             "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

// A day as the table writes it; its local midnight is made under the zone of
// the test.
struct Day {
  int year;
  int month;
  // May lie outside the month: the row for 10000 days ago writes 10 - 10000 = -9990 and relies on
  // fromLocal to carry it back over months and years.
  int day;
};

// Rows fill the fields by position, so a new field belongs at the end, with a default. A row stops
// at the last field it needs and writes {} for those it skips, which for an optional means no
// value.
struct ParseCase {
  const char* name;
  std::string text;
  // Kept as wall time because the table is built outside any test's zone scope; the test body
  // converts it once the zone is set.
  CivilTime now;
  // The words expected to be left over, in text order, in lower case and without accents: "März"
  // without the German month names stays as "marz".
  std::vector<std::string> words;
  // Folded like the words, listed once each and ordered by first mention, so "rome paris" gives
  // rome before paris whatever the order of the known places.
  std::vector<std::string> places = {};
  // First day of the range. A season or month without a year is resolved against now: on 10 July
  // 2024 "last summer" starts on 1 June 2023, because the summer of 2024 is not over, while on 10
  // October 2024 it starts on 1 June 2024.
  std::optional<Day> from = std::nullopt;
  // The day after the last one covered, so a single day such as 2023-12-31 ends at 2024-01-01, and
  // "winter 2020" runs from 1 December 2019 to 1 March 2020.
  std::optional<Day> to = std::nullopt;
  std::optional<AlbumMediaType> type = std::nullopt;
  bool favourites = false;
  // Input, not an expectation: the place names the parser may recognise. Without them a town stays
  // an ordinary word.
  std::vector<std::string> knownPlaces = {};
  // Input as well: extra month names for the user's language. English names are understood with or
  // without them, as the "may 2019" row with German names shows.
  std::vector<std::string> monthNames = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure. It
// has to stay in the namespace of ParseCase for that.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

// Wednesday 10 July 2024, noon.
constexpr CivilTime kJuly{2024, 7, 10, 12};

// Uses the zone in force at the time of the call, so call it only while a ScopedTimeZone is alive.
// The hour is left out and therefore zero.
Moment midnightOf(const Day& d) {
  return localtime::fromLocal(CivilTime{d.year, d.month, d.day});
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  // Built with the fixture before each test body and destroyed after it, so the expected dates and
  // the parser see the same zone.
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

// Compares the parts that are hardest to read in a failure first, then the whole query. All checks
// are EXPECT, so one run shows every difference.
TEST_P(ParseTest, UnderstandsTheText) {
  const ParseCase& c = GetParam();
  MediaSearchQuery expected;
  expected.words = c.words;
  expected.places = c.places;
  if (c.from) expected.from = midnightOf(*c.from);
  if (c.to) expected.to = midnightOf(*c.to);
  expected.type = c.type;
  expected.favourites = c.favourites;
  const MediaSearchQuery query =
      parseMediaSearchQuery(c.text, c.monthNames, localtime::fromLocal(c.now), PreparedPlaces(c.knownPlaces));
  EXPECT_EQ(query.words, expected.words);
  EXPECT_EQ(query.places, expected.places);
  // Compared as local text so that a failure shows dates instead of raw instants. The "none" keeps
  // a missing bound from being dereferenced.
  EXPECT_EQ(query.from ? localtime::formatLocal(*query.from) : "none",
            expected.from ? localtime::formatLocal(*expected.from) : "none");
  EXPECT_EQ(query.to ? localtime::formatLocal(*query.to) : "none",
            expected.to ? localtime::formatLocal(*expected.to) : "none");
  // Type and favourites have no check of their own; this comparison is the one that covers them.
  EXPECT_EQ(query, expected);
  // A query is empty only with neither words nor filters: "!!! ,," is empty, whereas "last" alone
  // is not, since it stays as a word.
  EXPECT_EQ(query.isEmpty(), c.words.empty() && !expected.hasFilters());
}

// Positions matter here: words, places, from, to, type, favourites, known places, month names.
// Several rows sit on either side of a limit and should be changed as a pair: 10000 days ago is a
// date but 10001 stays as words, 2099 is a year but 2100 is not, and 29 February exists in 2024
// but not in 2023. A bare month means the latest one before the current month, so on 10 March 2024
// "march" is March 2023, and on 10 July 2024 "june" is June 2024.
INSTANTIATE_TEST_SUITE_P(
    Phrases, ParseTest,
    ::testing::Values(
        // What is left of nothing.
        ParseCase{"Empty", "", kJuly, {}}, ParseCase{"Blanks", "   \t ", kJuly, {}},
        ParseCase{"Punctuation", "!!! ,,", kJuly, {}},
        ParseCase{"TheExample",
                  "beach photos in Paris last summer",
                  kJuly,
                  {"beach"},
                  {"paris"},
                  Day{2023, 6, 1},
                  Day{2023, 9, 1},
                  AlbumMediaType::image,
                  false,
                  {"Paris"}},
        // Type and favourites.
        ParseCase{"FirstTypeWordWins", "photos and videos", kJuly, {"and"}, {}, {}, {}, AlbumMediaType::image},
        ParseCase{"VideoWords", "clips movie", kJuly, {}, {}, {}, {}, AlbumMediaType::video},
        ParseCase{"Favourites", "favourite starred", kJuly, {}, {}, {}, {}, {}, true},
        ParseCase{"Favorites", "my FAVORITES", kJuly, {"my"}, {}, {}, {}, {}, true},
        // ISO dates and years.
        ParseCase{"IsoDay", "2023-05-17", kJuly, {}, {}, Day{2023, 5, 17}, Day{2023, 5, 18}},
        ParseCase{"LastDayOfYear", "2023-12-31", kJuly, {}, {}, Day{2023, 12, 31}, Day{2024, 1, 1}},
        ParseCase{"LeapDay", "2024-02-29", kJuly, {}, {}, Day{2024, 2, 29}, Day{2024, 3, 1}},
        ParseCase{"NoLeapDay", "2023-02-29", kJuly, {"2023-02-29"}},
        ParseCase{"ImpossibleDay", "2023-02-30", kJuly, {"2023-02-30"}},
        ParseCase{"IsoMonth", "2023-05", kJuly, {}, {}, Day{2023, 5, 1}, Day{2023, 6, 1}},
        ParseCase{"IsoDecember", "2023-12", kJuly, {}, {}, Day{2023, 12, 1}, Day{2024, 1, 1}},
        ParseCase{"ImpossibleMonth", "2023-13", kJuly, {"2023-13"}},
        ParseCase{"Year", "2019", kJuly, {}, {}, Day{2019, 1, 1}, Day{2020, 1, 1}},
        ParseCase{"LastYearOfRange", "2099", kJuly, {}, {}, Day{2099, 1, 1}, Day{2100, 1, 1}},
        ParseCase{"YearOutOfRange", "1899 2100", kJuly, {"1899", "2100"}},
        ParseCase{"OneDatePhraseOnly", "2019 2020", kJuly, {"2020"}, {}, Day{2019, 1, 1}, Day{2020, 1, 1}},
        // Seasons.
        ParseCase{"YearThenSeason", "2019 summer", kJuly, {}, {}, Day{2019, 6, 1}, Day{2019, 9, 1}},
        ParseCase{"SeasonThenYear", "summer 2019", kJuly, {}, {}, Day{2019, 6, 1}, Day{2019, 9, 1}},
        ParseCase{"WinterEndsInItsYear", "winter 2020", kJuly, {}, {}, Day{2019, 12, 1}, Day{2020, 3, 1}},
        ParseCase{"Fall", "fall 2018", kJuly, {}, {}, Day{2018, 9, 1}, Day{2018, 12, 1}},
        ParseCase{"SeasonAlone", "summer", kJuly, {"summer"}},
        ParseCase{"LastSummerNotOver", "last summer", kJuly, {}, {}, Day{2023, 6, 1}, Day{2023, 9, 1}},
        ParseCase{"LastSummerOver", "last summer", CivilTime{2024, 10, 10}, {}, {}, Day{2024, 6, 1}, Day{2024, 9, 1}},
        ParseCase{
            "ThisWinterInDecember", "this winter", CivilTime{2024, 12, 10}, {}, {}, Day{2023, 12, 1}, Day{2024, 3, 1}},
        ParseCase{"ThisSpring", "this spring", kJuly, {}, {}, Day{2024, 3, 1}, Day{2024, 6, 1}},
        // Months.
        ParseCase{"MonthThenYear", "march 2019 2020", kJuly, {"2020"}, {}, Day{2019, 3, 1}, Day{2019, 4, 1}},
        ParseCase{"MonthBeforeThisOne", "june", kJuly, {}, {}, Day{2024, 6, 1}, Day{2024, 7, 1}},
        ParseCase{
            "BareMonthNeverTheCurrent", "march", CivilTime{2024, 3, 10}, {}, {}, Day{2023, 3, 1}, Day{2023, 4, 1}},
        ParseCase{"MonthAhead", "december", kJuly, {}, {}, Day{2023, 12, 1}, Day{2024, 1, 1}},
        ParseCase{"ThisMonthAhead", "this december", kJuly, {}, {}, Day{2024, 12, 1}, Day{2025, 1, 1}},
        ParseCase{"LastMonthName", "last march", CivilTime{2024, 3, 10}, {}, {}, Day{2023, 3, 1}, Day{2023, 4, 1}},
        ParseCase{"LastEarlierMonth", "last june", kJuly, {}, {}, Day{2024, 6, 1}, Day{2024, 7, 1}},
        ParseCase{
            "GermanMonth", "März 2019", kJuly, {}, {}, Day{2019, 3, 1}, Day{2019, 4, 1}, {}, false, {}, kGermanMonths},
        ParseCase{"GermanMonthWithoutItsNames", "März 2019", kJuly, {"marz"}, {}, Day{2019, 1, 1}, Day{2020, 1, 1}},
        ParseCase{"EnglishInAnyLanguage",
                  "may 2019",
                  kJuly,
                  {},
                  {},
                  Day{2019, 5, 1},
                  Day{2019, 6, 1},
                  {},
                  false,
                  {},
                  kGermanMonths},
        // Relative periods.
        ParseCase{
            "LastWeekOnASunday", "last week", CivilTime{2024, 7, 14, 20}, {}, {}, Day{2024, 7, 1}, Day{2024, 7, 8}},
        ParseCase{
            "ThisWeekOnAMonday", "this week", CivilTime{2024, 7, 15, 8}, {}, {}, Day{2024, 7, 15}, Day{2024, 7, 22}},
        ParseCase{"ThisMonth", "this month", kJuly, {}, {}, Day{2024, 7, 1}, Day{2024, 8, 1}},
        ParseCase{
            "LastMonthInJanuary", "last month", CivilTime{2024, 1, 15}, {}, {}, Day{2023, 12, 1}, Day{2024, 1, 1}},
        ParseCase{"ThisYear", "this year", kJuly, {}, {}, Day{2024, 1, 1}, Day{2025, 1, 1}},
        ParseCase{"LastYear", "last year", kJuly, {}, {}, Day{2023, 1, 1}, Day{2024, 1, 1}},
        ParseCase{"LastThenNothing", "last", kJuly, {"last"}},
        ParseCase{"LastThenAnythingElse", "last beach", kJuly, {"last", "beach"}},
        ParseCase{"Today", "today", kJuly, {}, {}, Day{2024, 7, 10}, Day{2024, 7, 11}},
        ParseCase{
            "YesterdayOverALeapDay", "yesterday", CivilTime{2024, 3, 1, 9}, {}, {}, Day{2024, 2, 29}, Day{2024, 3, 1}},
        ParseCase{"ZeroDaysAgo", "0 days ago", kJuly, {}, {}, Day{2024, 7, 10}, Day{2024, 7, 11}},
        ParseCase{"OneDayAgo", "1 day ago", kJuly, {}, {}, Day{2024, 7, 9}, Day{2024, 7, 10}},
        ParseCase{
            "TenThousandDaysAgo", "10000 days ago", kJuly, {}, {}, Day{2024, 7, 10 - 10000}, Day{2024, 7, 11 - 10000}},
        ParseCase{"TooManyDaysAgo", "10001 days ago", kJuly, {"10001", "days", "ago"}},
        ParseCase{"LeadingZerosAgo", "0000001 day ago", kJuly, {}, {}, Day{2024, 7, 9}, Day{2024, 7, 10}},
        ParseCase{"HugeNumberAgo", "99999999999999999999 years ago", kJuly, {"99999999999999999999", "years", "ago"}},
        ParseCase{"MonthsAgoIntoLastYear",
                  "3 months ago",
                  CivilTime{2024, 1, 20},
                  {},
                  {},
                  Day{2023, 10, 1},
                  Day{2023, 11, 1}},
        ParseCase{"YearsAgo", "2 years ago", kJuly, {}, {}, Day{2022, 1, 1}, Day{2023, 1, 1}},
        ParseCase{"AgoWithoutUnit", "3 weeks ago", kJuly, {"3", "weeks", "ago"}},
        // Prepositions.
        ParseCase{"PrepositionAlone", "in", kJuly, {"in"}},
        ParseCase{"PrepositionBeforeDate",
                  "photos from 2021",
                  kJuly,
                  {},
                  {},
                  Day{2021, 1, 1},
                  Day{2022, 1, 1},
                  AlbumMediaType::image},
        ParseCase{
            "PrepositionNotDirectlyBefore", "in a 2021", kJuly, {"in", "a"}, {}, Day{2021, 1, 1}, Day{2022, 1, 1}},
        ParseCase{"PrepositionsBeforePlaceAndDate",
                  "videos at Lyon during 2021",
                  kJuly,
                  {},
                  {"lyon"},
                  Day{2021, 1, 1},
                  Day{2022, 1, 1},
                  AlbumMediaType::video,
                  false,
                  {"Lyon"}},
        // Places.
        ParseCase{"PlaceInAnotherCase", "ZURICH", kJuly, {}, {"zurich"}, {}, {}, {}, false, {"Zürich"}},
        ParseCase{"LongerPlaceFirst",
                  "trip to new york city",
                  kJuly,
                  {"trip", "to"},
                  {"new york city"},
                  {},
                  {},
                  {},
                  false,
                  {"York", "New York", "New York City"}},
        ParseCase{"NestedPlaceAlsoAlone",
                  "york then new york city",
                  kJuly,
                  {"then"},
                  {"york", "new york city"},
                  {},
                  {},
                  {},
                  false,
                  {"York", "New York City"}},
        ParseCase{"PlaceTwiceListedOnce", "paris and paris", kJuly, {"and"}, {"paris"}, {}, {}, {}, false, {"Paris"}},
        ParseCase{
            "PlacesByFirstMention", "rome paris", kJuly, {}, {"rome", "paris"}, {}, {}, {}, false, {"Paris", "Rome"}},
        ParseCase{"NonLatinPlaceNeverMatches", "Москва", kJuly, {"москва"}, {}, {}, {}, {}, false, {"Москва"}},
        // Tokens.
        ParseCase{"LetterAboveTheBmpInAWord", "x\xF0\x90\x90\x80y", kJuly, {"x\xF0\x90\x90\xA8y"}},
        ParseCase{"InvalidUtf8SplitsWords", "beach\xFFsun", kJuly, {"beach", "sun"}},
        ParseCase{"FileNameSplits", "IMG_0042.JPG", kJuly, {"img", "0042", "jpg"}}));

// Every member of each word list, in any case.
TEST(ParseMediaSearchQuery, KnowsEveryWordOfItsLists) {
  // A plain TEST has no fixture to set the zone, so it is set here, before the first conversion to
  // an instant.
  testing::ScopedTimeZone zone("Europe/Berlin");
  const Moment now = localtime::fromLocal(kJuly);
  // Passes no extra month names and no places, so whatever is recognised comes from the parser's
  // own lists.
  const auto parse = [&](const std::string& text) { return parseMediaSearchQuery(text, {}, now, PreparedPlaces()); };
  const Moment from2019 = localtime::fromLocal(CivilTime{2019, 1, 1});
  // The preposition disappears only because a date follows it directly; "in" by itself would
  // remain a word.
  for (const char* word : {"in", "FROM", "at", "on", "during"}) {
    const MediaSearchQuery query = parse(std::string(word) + " 2019");
    EXPECT_TRUE(query.words.empty()) << word;
    // An empty optional never equals a value, so this also fails when no date was found.
    EXPECT_EQ(query.from, from2019) << word;
  }
  for (const char* word : {"photo", "photos", "Picture", "pictures", "image", "images"}) {
    EXPECT_EQ(parse(word).type, AlbumMediaType::image) << word;
  }
  for (const char* word : {"video", "videos", "clip", "Clips", "movie", "movies"}) {
    EXPECT_EQ(parse(word).type, AlbumMediaType::video) << word;
  }
  for (const char* word : {"favourite", "favourites", "favorite", "favorites", "Starred"}) {
    EXPECT_TRUE(parse(word).favourites) << word;
  }
  // Each season with its first month. Winter does not fit the pair, because "winter 2019" would
  // start in December 2018 and not in a month of 2019. The year is added below since a season
  // alone is kept as a word.
  const std::pair<const char*, int> seasons[] = {{"spring", 3}, {"summer", 6}, {"autumn", 9}, {"FALL", 9}};
  for (const auto& [word, month] : seasons) {
    EXPECT_EQ(parse(std::string(word) + " 2019").from, localtime::fromLocal(CivilTime{2019, month, 1})) << word;
  }
  const char* const months[] = {"January", "february", "march",     "april",   "may",      "june",
                                "july",    "august",   "september", "october", "november", "DECEMBER"};
  for (int m = 1; m <= 12; ++m) {
    // The explicit year makes the result independent of now; a bare month could fall in this year
    // or the last.
    EXPECT_EQ(parse(std::string(months[m - 1]) + " 2019").from, localtime::fromLocal(CivilTime{2019, m, 1}))
        << months[m - 1];
  }
}

TEST(PreparedPlaces, SortsLongestFirstAndSkipsNamesWithoutWords) {
  // The set hands the names over in byte order, Aachen first and the accented and Cyrillic ones
  // last, so the expected order cannot come from the input by chance.
  const PreparedPlaces places(std::set<std::string>{"Paris", "New York", "Москва", "Île-de-France", "Aachen"});
  std::vector<std::string> joined;
  for (const auto& entry : places.entries()) joined.push_back(entry.joined);
  // The joined forms are 13, 8, 6 and 5 characters long. Longest first lets "new york city" win
  // over "york" in a query. "Москва" yields no entry, which is why it never matches as a place.
  EXPECT_EQ(joined, (std::vector<std::string>{"ile de france", "new york", "aachen", "paris"}));
  // Hyphens separate words and the accent is dropped, so the name matches text typed with blanks
  // and plain letters.
  EXPECT_EQ(places.entries().front().words, (std::vector<std::string>{"ile", "de", "france"}));
}

TEST(ParseMediaSearchQuery, StartsADayWithoutMidnightAtTheFirstInstantAfterIt) {
  // Chile went to summer time at midnight on 8 September 2024: the clock
  // went from 23:59:59 on the 7th to 01:00 on the 8th.
  testing::ScopedTimeZone zone("America/Santiago");
  const Moment now = localtime::fromLocal(CivilTime{2024, 9, 20, 12});
  const MediaSearchQuery query = parseMediaSearchQuery("2024-09-08", {}, now, PreparedPlaces());
  // Must stop the test here, as both bounds are dereferenced below.
  ASSERT_TRUE(query.from && query.to);
  EXPECT_EQ(query.from->time_since_epoch(), std::chrono::seconds(1725768000));  // 04:00 UTC, 01:00 local
  // The day lasts 82800 seconds, which is 23 hours. Adding 24 hours to the start would give 01:00
  // on the 9th, so the end has to come from the calendar.
  EXPECT_EQ(query.to->time_since_epoch(), std::chrono::seconds(1725850800));    // 9 September, 00:00 local
}

// No zone is set here, so only the presence of a date is checked and not its instant.
TEST(ParseMediaSearchQuery, ParsesAMebibyteOfText) {
  std::string text;
  while (text.size() < (1 << 20)) text += "beach paris 2019 x-ray ";
  // The text never contains "New York City"; it is there as a longer candidate that has to be
  // tried and rejected.
  const std::vector<std::string> known{"Paris", "New York City"};
  // The epoch will do as now, because the only date in the text is an absolute year.
  const MediaSearchQuery query = parseMediaSearchQuery(text, {}, Moment{}, PreparedPlaces(known));
  EXPECT_EQ(query.places, std::vector<std::string>{"paris"});
  EXPECT_TRUE(query.from.has_value());
  // The 23-byte phrase is repeated 45,591 times. The first 2019 becomes the date and later ones
  // stay as words, so even with "x-ray" counted as one word 3 × 45,591 - 1 = 136,772 remain.
  EXPECT_GT(query.words.size(), 100000u);
}

// Any bytes parse: words are never empty and a range is never backwards.
TEST(ParseMediaSearchQuery, TakesAnyBytes) {
  testing::ScopedTimeZone zone("Europe/Berlin");
  const std::vector<std::string> known{"Paris", "New York City", "Île-de-France"};
  const PreparedPlaces places(known);
  // Many pieces lack blanks so that they fuse: "2019" and "-02-29" form a day that does not exist,
  // and \xC3 followed by \xA9 forms é, though each alone is invalid UTF-8. \xCC\x81 is a combining
  // accent that attaches to whatever precedes it.
  const std::string pieces[] = {"in ",    "paris ", "2019",    "-02-29",   " last ", "summer",           "\xFF",
                                "\xC3",   "\xA9",   "ago",     " 3 days ", "März",   "\xF0\x90\x90\x80", "\xCC\x81",
                                "photos", "-",      "new york"};
  // A fixed start value gives the same 3000 texts on each run, so a failure can be repeated.
  std::uint32_t state = 12345;
  for (int run = 0; run < 3000; ++run) {
    std::string text;
    // Between 0 and 11 pieces; every twelfth run parses an empty text.
    const int count = run % 12;
    for (int i = 0; i < count; ++i) {
      state = state * 1664525u + 1013904223u;
      // Takes the high bits, because the low bits of such a generator repeat after short cycles.
      text += pieces[(state >> 16) % std::size(pieces)];
    }
    const MediaSearchQuery query = parseMediaSearchQuery(text, kGermanMonths, localtime::fromLocal(kJuly), places);
    for (const std::string& word : query.words) EXPECT_FALSE(word.empty()) << text;
    // Both bounds or neither: code that sees one may rely on the other.
    EXPECT_EQ(query.from.has_value(), query.to.has_value()) << text;
    if (query.from) EXPECT_LT(*query.from, *query.to) << text;
  }
}

TEST(ReadDateSymbols, ReadsTheLanguagesMonthsAndDayPattern) {
  const DateSymbols german = readDateSymbols("de");
  EXPECT_EQ(german.monthNames, kGermanMonths);
  EXPECT_EQ(german.dayPattern, "d. MMM y");
  const DateSymbols english = readDateSymbols("en_US");
  // Ends the test on a wrong size, since front() on an empty vector is undefined.
  ASSERT_EQ(english.monthNames.size(), 12u);
  EXPECT_EQ(english.monthNames.front(), "January");
  EXPECT_EQ(english.dayPattern, "MMM d, y");
}

TEST(ReadDateSymbols, FallsBackToAmericanEnglish) {
  // Comparing whole results covers the month names and the day pattern together, without repeating
  // the English values here.
  EXPECT_EQ(readDateSymbols("zz_QQ"), readDateSymbols("en_US"));
  EXPECT_EQ(readDateSymbols(""), readDateSymbols("en_US"));
}

}  // namespace
}  // namespace lumarex
