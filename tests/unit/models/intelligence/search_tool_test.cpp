// lumarex-search run as a real process: its output is a contract that
// checks outside this program rely on, byte for byte.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/glib_handles.hpp"

namespace lumarex {
namespace {

struct ToolRun {
  // Keeps this value when the tool did not start or could not be read, and so differs from each
  // status the tests expect.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool in the given zone, feeds it `input` and collects its exit status and both outputs.
// Failures to start or communicate are recorded without ending the calling test, which then sees
// status -1.
ToolRun runSearch(const char* zone, const std::vector<std::string>& arguments, const std::string& input = "") {
  glib::Object<GSubprocessLauncher> launcher(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  // Set for the child only, so tests can use different zones without touching the zone of this
  // process.
  g_subprocess_launcher_setenv(launcher.get(), "TZ", zone, TRUE);
  std::vector<const char*> argv{LUMAREX_SEARCH_TOOL};
  for (const auto& a : arguments) argv.push_back(a.c_str());
  // The launcher reads the arguments up to this null pointer. The others point into `arguments`
  // and stay valid for the call.
  argv.push_back(nullptr);
  ToolRun run;
  GError* error = nullptr;
  glib::Object<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
  if (!process) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return run;
  }
  // g_bytes_new copies the input, and the reference is released below. It is created after the
  // early return, which therefore has nothing to free.
  GBytes* in = g_bytes_new(input.data(), input.size());
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  // Writes the input, closes the child's standard input and reads both outputs until the exit. The
  // closing also happens for empty input, so a tool waiting for lines sees the end.
  if (g_subprocess_communicate(process.get(), in, nullptr, &out, &err, &error)) {
    run.status = g_subprocess_get_exit_status(process.get());
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
    // Empty data may come back as a null pointer, which must not reach assign.
    run.out.assign(bytes ? bytes : "", size);
    bytes = static_cast<const char*>(g_bytes_get_data(err, &size));
    run.err.assign(bytes ? bytes : "", size);
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  g_bytes_unref(in);
  if (out) g_bytes_unref(out);
  if (err) g_bytes_unref(err);
  return run;
}

// Builds one expected line of output. The text arguments are pieces of JSON, so the caller
// supplies the quotes or writes null: "\"ok\"" as `words` gives "words":["ok"], and an empty
// string gives an empty list.
std::string answer(const std::string& words, const std::string& places, const std::string& from, const std::string& to,
                   const std::string& type, bool favourites, bool hasFilters, bool isEmpty) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  return "{\"words\":[" + words + "],\"places\":[" + places + "],\"from\":" + from + ",\"to\":" + to +
         ",\"type\":" + type + ",\"favourites\":" + flag(favourites) + ",\"hasFilters\":" + flag(hasFilters) +
         ",\"isEmpty\":" + flag(isEmpty) + "}\n";
}

// Spelled out without `answer`, so a mistake in that helper cannot hide a change in the order of
// the keys or the spacing. Seen from July 2024, "last summer" is June to August 2023, with the end
// given as the first moment of September.
TEST(SearchTool, AnswersTheExampleByteForByte) {
  const ToolRun run = runSearch(
      "Europe/Berlin", {"parse", "--now", "2024-07-10T12:00", "--place", "Paris", "beach photos in Paris last summer"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"words\":[\"beach\"],\"places\":[\"paris\"],\"from\":\"2023-06-01T00:00:00+02:00\",\"to\":\"2023-09-"
            "01T00:00:00+02:00\",\"type\":\"image\",\"favourites\":false,\"hasFilters\":true,\"isEmpty\":false}\n");
  EXPECT_EQ(run.err, "");
}

// Four lines go in and four answers come out. The blank line is answered too, as an empty query;
// the carriage returns do not end up in the words. In the last line the stray byte \xFF and the
// curly quotes only separate words, so "ok" remains, and "zurich" matches the place given as
// "Zürich".
TEST(SearchTool, ReadsLinesWithCarriageReturnsAndALastLineWithoutLineFeed) {
  const ToolRun run =
      runSearch("UTC", {"parse", "--now", "2024-07-10T12:00", "--lang", "de", "--place", "Zürich", "--lines"},
                "beach\r\n\nM\xC3\xA4rz 2019\r\nvideos in zurich \xFF\xE2\x80\x9Cok\xE2\x80\x9D");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, answer("\"beach\"", "", "null", "null", "null", false, false, false) +
                         answer("", "", "null", "null", "null", false, false, true) +
                         answer("", "", "\"2019-03-01T00:00:00+00:00\"", "\"2019-04-01T00:00:00+00:00\"", "null", false,
                                true, false) +
                         answer("\"ok\"", "\"zurich\"", "null", "null", "\"video\"", false, true, false));
}

// With the list, the third name stands for month three and the range is March 2019. Without it
// "martie" is an ordinary word and only the year is read as a date.
TEST(SearchTool, TakesMonthNamesGivenAndEnglishWithout) {
  // The "--" ends the options; what follows is the search text.
  const ToolRun given = runSearch(
      "UTC", {"parse", "--now", "2024-07-10T12:00", "--months", "Ianuarie,Februarie,Martie", "--", "martie 2019"});
  EXPECT_EQ(given.out, answer("", "", "\"2019-03-01T00:00:00+00:00\"", "\"2019-04-01T00:00:00+00:00\"", "null", false,
                              true, false));
  const ToolRun none = runSearch("UTC", {"parse", "--now", "2024-07-10T12:00", "martie 2019"});
  EXPECT_EQ(none.out, answer("\"martie\"", "", "\"2019-01-01T00:00:00+00:00\"", "\"2020-01-01T00:00:00+00:00\"", "null",
                             false, true, false));
}

TEST(SearchTool, ReadsPlacesFromAFile) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "lumarex-search-places.txt";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Mixes the forms a line can take: ended by a carriage return and line feed, blank, ended by a
    // line feed, and last without any.
    std::fputs("New York City\r\n\nSão Paulo\nYork", f);
    std::fclose(f);
  }
  const ToolRun run =
      runSearch("UTC", {"parse", "--places-file", file.string(), "--now", "2024-07-10T12:00", "york sao paulo"});
  // Removed before the check, so the file is gone whether or not the output matches.
  std::filesystem::remove(file);
  // "york" matches the entry "York", not "New York City", and "sao paulo" matches although the
  // file has the accent. Both come back folded, in the order of the query.
  EXPECT_EQ(run.out, answer("", "\"york\",\"sao paulo\"", "null", "null", "null", false, true, false));
}

struct ZoneCase {
  const char* name;
  const char* zone;
  const char* now;
  const char* query;
  // Without the JSON quotes; the test adds them before calling `answer`.
  std::string from;
  std::string to;
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchToolZones : public ::testing::TestWithParam<ZoneCase> {};

// The queries are dates only, so the words and places stay empty and the two ends of the range are
// what differs between cases.
TEST_P(SearchToolZones, WritesLocalTimesWithTheirOffsets) {
  const ZoneCase& c = GetParam();
  const ToolRun run = runSearch(c.zone, {"parse", "--now", c.now, c.query});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, answer("", "", "\"" + c.from + "\"", "\"" + c.to + "\"", "null", false, true, false));
}

// Each end is written with the offset valid at that moment, so one range can hold two: the Berlin
// day in October starts at +02:00 and ends at +01:00. "200 years ago" is the whole year 1824,
// which ends where 1825 begins.
INSTANTIATE_TEST_SUITE_P(Zones, SearchToolZones,
                         ::testing::Values(
                             // The clock goes back an hour over 02:30: the earlier one is taken,
                             // and the day spans 25 hours.
                             ZoneCase{"WallTimeTwice", "Europe/Berlin", "2024-10-27T02:30", "today",
                                      "2024-10-27T00:00:00+02:00", "2024-10-28T00:00:00+01:00"},
                             // Chile skips midnight on 8 September 2024: that day starts at 01:00.
                             ZoneCase{"DayWithoutMidnight", "America/Santiago", "2024-09-08T12:00:00", "today",
                                      "2024-09-08T01:00:00-03:00", "2024-09-09T00:00:00-03:00"},
                             ZoneCase{"Utc", "UTC", "2024-07-10T12:00", "2024-02", "2024-02-01T00:00:00+00:00",
                                      "2024-03-01T00:00:00+00:00"},
                             // Before 1893 Berlin kept its local mean time, 53 minutes 28 seconds
                             // ahead of UTC.
                             ZoneCase{"OffsetWithSeconds", "Europe/Berlin", "2024-07-10T12:00", "200 years ago",
                                      "1824-01-01T00:00:00+00:53:28", "1825-01-01T00:00:00+00:53:28"}));

TEST(SearchTool, RefusesWrongUseWithStatus64AndNothingOnStandardOutput) {
  // The entries miss a command or a text, give one too many, or use an unknown command, option or
  // language. An option without its value is refused too, as is a --now without a time of day or
  // with a day that February does not have.
  const std::vector<std::vector<std::string>> wrong{
      {},
      {"list", "x"},
      {"parse"},
      {"parse", "a", "b"},
      {"parse", "--bogus", "x"},
      {"parse", "--now"},
      {"parse", "--now", "2024-07-10", "x"},
      {"parse", "--now", "2024-02-30T10:00", "x"},
      {"parse", "--now", "2024-03-31T02:30", "x"},  // the clock skips it in Berlin
      {"parse", "--lang", "pt", "x"},
      {"parse", "--lang", "de", "--months", "a,b", "x"},
      {"parse", "--lines", "x"},
  };
  for (const auto& arguments : wrong) {
    // Berlin matters here: 02:30 on 31 March 2024 exists in UTC, and would be accepted there.
    const ToolRun run = runSearch("Europe/Berlin", arguments);
    std::string shown;
    // Joins the arguments into a label, as the cases have no names.
    for (const auto& a : arguments) shown += a + " ";
    EXPECT_EQ(run.status, 64) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_NE(run.err, "") << shown;
    // The first line feed is also the last character, so the message is exactly one line. For an
    // empty message both sides would be the largest size value and compare equal, so the check
    // above is needed as well.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown;
  }
}

// A missing file fails when it is opened, while a directory can be opened for reading on Linux and
// fails only at the read. Both must give status 2, apart from the 64 for wrong use, and print no
// answer.
TEST(SearchTool, EndsWithStatus2ForAnUnreadablePlacesFile) {
  for (const std::string& path :
       {std::string("/nonexistent/places.txt"), std::filesystem::temp_directory_path().string()}) {
    const ToolRun run = runSearch("UTC", {"parse", "--places-file", path, "x"});
    EXPECT_EQ(run.status, 2) << path;
    EXPECT_EQ(run.out, "") << path;
  }
}

}  // namespace
}  // namespace lumarex
