/*
 * Runs the boxdump program as a child process on box files that the tests write through BoxStore,
 * and compares its exit status, output and error text with what a reader of the dump should get.
 * The entries come out as one JSON object per line, with a summary object last, so the tests split
 * the output at its last opening brace. In the tests that write a box, the store sits in an inner
 * scope and is destroyed before the program starts.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "core/async.hpp"
#include "core/files.hpp"
#include "storage/box_store/box_store.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

struct Output {
  std::string out;
  std::string err;
  int status = -1;
};

// A program that cannot be started is reported as a test failure here and leaves status at -1, so
// a caller that expects 0 fails as well.
Output runBoxdump(const fs::path& file) {
  std::string program = LUMAREX_BOXDUMP;
  std::string argument = file.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = -1;
  GError* error = nullptr;
  Output result;
  if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return result;
  }
  result.out = out ? out : "";
  result.err = err ? err : "";
  // GLib hands back a raw wait status, not an exit code. It is reduced to 0 for a normal exit with
  // code 0 and to 1 for anything else, death by a signal included.
  result.status = g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
  g_free(out);
  g_free(err);
  return result;
}

class BoxdumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this must be a modifiable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/lumarex-boxdump-test-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(BoxdumpTest, PrintsLiveEntriesInStoreOrderThenTheSummary) {
  {
    BoxStore store(dir_);
    auto box = runUntilComplete(store.open("albums"));
    BoxMap map;
    // Put in as z, then a, to show that a map value keeps its insertion order while the keys of
    // the box come out sorted, the integer key before the strings.
    map.entries.emplace_back(BoxValue("z"), BoxValue(1));
    map.entries.emplace_back(BoxValue("a"), BoxValue(BoxTextList{{"x"}}));
    runUntilComplete(box->putAll({
        {std::string("real"), BoxValue(2.0)},
        {std::string("int"), BoxValue(7)},
        {std::string("bytes"), BoxValue(BoxBytes{{'h', 'i'}})},
        {std::string("map"), BoxValue(map)},
        {std::string("when"), BoxValue(BoxDateTime{1700000000123, true})},
        {std::uint32_t{3}, BoxValue()},
        {std::string("gone"), BoxValue(true)},
    }));
    runUntilComplete(box->remove(std::string("gone")));
    // Of the seven keys put, "gone" is removed and "int" goes from 7 to 8, which gives six live
    // entries and a superseded count of 2.
    runUntilComplete(box->put(std::string("int"), BoxValue(8)));
  }
  const auto file = dir_ / "albums.box";
  auto result = runBoxdump(file);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "{\"key\":3,\"value\":null}\n"
            "{\"key\":\"bytes\",\"value\":\"aGk=\"}\n"
            "{\"key\":\"int\",\"value\":8}\n"
            "{\"key\":\"map\",\"value\":{\"z\":1,\"a\":[\"x\"]}}\n"
            "{\"key\":\"real\",\"value\":2.0}\n"
            "{\"key\":\"when\",\"value\":\"2023-11-14T22:13:20.123Z\"}\n"
            "{\"live\":6,\"superseded\":2,\"truncatedAt\":null}\n");

  // A torn tail: the copy is repaired, the file itself is left alone.
  const auto intact = files::readAll(file);
  { std::ofstream(file, std::ios::binary | std::ios::app) << std::string("\x20\x00\x00\x00\x01", 5); }
  const auto torn = files::readAll(file);
  result = runBoxdump(file);
  EXPECT_EQ(result.status, 0) << result.err;
  const auto summary = result.out.substr(result.out.rfind('{'));
  // The five added bytes begin a frame whose length field reads 32, so the good data ends where
  // the file ended before them.
  EXPECT_EQ(summary, "{\"live\":6,\"superseded\":2,\"truncatedAt\":" + std::to_string(intact.size()) + "}\n");
  EXPECT_EQ(files::readAll(file), torn);
}

// Dates at and past the ends of what a calendar can show: the ones outside
// the years 1..9999 print as their number of milliseconds.
TEST_F(BoxdumpTest, ExtremeDatesPrintWithoutOverflow) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Negative values need rounding down: -1001 ms is second -2 plus 999 ms, hence 23:59:58.999. The
  // pair around 253402300800000 sits on either side of the end of year 9999.
  const std::pair<std::int64_t, std::string> cases[] = {
      {kMax, "9223372036854775807"},
      {kMin, "-9223372036854775808"},
      {9007199254740991, "9007199254740991"},
      {-9007199254740991, "-9007199254740991"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-1001, "1969-12-31T23:59:58.999Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, "253402300800000"},
      {-30610224000000, "1000-01-01T00:00:00.000Z"},
      {-62135596800001, "-62135596800001"},
  };
  {
    BoxStore store(dir_);
    auto box = runUntilComplete(store.open("dates"));
    // Keys count up from 0, so the order in the store is the order of the table and the expected
    // text can be built by a second pass over it.
    std::uint32_t key = 0;
    for (const auto& [ms, text] : cases) runUntilComplete(box->put(key++, BoxValue(BoxDateTime{ms, true})));
  }
  auto result = runBoxdump(dir_ / "dates.box");
  ASSERT_EQ(result.status, 0) << result.err;
  std::string expected;
  std::uint32_t key = 0;
  for (const auto& [ms, text] : cases)
    expected += "{\"key\":" + std::to_string(key++) + ",\"value\":\"" + text + "\"}\n";
  EXPECT_EQ(result.out.substr(0, result.out.rfind('{')), expected);
}

TEST_F(BoxdumpTest, AMissingFileIsAnError) {
  auto result = runBoxdump(dir_ / "nothing.box");
  // A crash would also give a nonzero status, so the message is checked too.
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("not a file"), std::string::npos);
}

}  // namespace
}  // namespace lumarex
