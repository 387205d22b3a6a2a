#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gazetteer/gazetteer_writer.hpp"
#include "gazetteer_fixtures.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// One run of the program and what it must answer. Fields left out of a row mean success, no error
// text and nothing on standard input. Without `assetFolder`, the test points the program at the
// fixtures' folder.
struct ToolCase {
  std::string name;
  std::vector<std::string> arguments;  // "{list}", "{bad}", "{folder}" stand for the fixtures' paths
  std::string out;
  int status = 0;
  std::string err;  // the same stand-ins
  std::string input;
  std::optional<std::string> assetFolder;  // LUMAREX_ASSET_DIR
};

// googletest finds this function through the argument's namespace, so it has to stay beside
// `ToolCase`. It makes messages show the case name in place of the contents.
void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.name;
}

// The answer for 44.2, 28.7. Several rows reach it by different spellings or option orders, such
// as 4.42e1 and 28.70, and must get the same text down to the last digit.
constexpr const char* kConstanta =
    R"({"town":"Constanța","region":"Constanța","countryCode":"RO","countryName":"Romania","distanceKm":5.746,)"
    R"("latitude":44.173297,"longitude":28.6383,)"
    R"("placeName":{"t":"Constanța","r":"Constanța","c":"RO","n":"Romania"}})";
// The outer fields are written even when empty, while `placeName` here has no "r" and no "n" but
// still an empty "c".
constexpr const char* kSydney = R"({"town":"Sydney","region":"","countryCode":"","countryName":"","distanceKm":0.001,)"
                                R"("latitude":-33.868803,"longitude":151.209293,"placeName":{"t":"Sydney","c":""}})";
constexpr const char* kUsage =
    "usage: lumarex-places lookup [--gazetteer FILE] [--] LAT LON\n"
    "       lumarex-places lookup [--gazetteer FILE] --lines\n"
    "       lumarex-places check FILE\n"
    "       lumarex-places index DIR [--support DIR2]\n";

std::string line(const std::string& json) {
  return json + "\n";
}

const std::vector<ToolCase>& toolCases() {
  // The statuses are 0 for an answer, even `null`, 1 when `check` finds the list invalid, 2 when a
  // list cannot be loaded and 64 for wrong usage. In the `Lines` row, seven input lines give seven
  // answers in order: a carriage return, a tab and outer spaces are accepted, `.5 5.` is a valid
  // pair with no place near it, and words, three numbers, hexadecimal and an empty line each give
  // an error object without stopping the run.
  static const std::vector<ToolCase> cases = {
      {"Found", {"lookup", "--gazetteer", "{list}", "44.2", "28.7"}, line(kConstanta)},
      {"OptionAfterTheNumbers", {"lookup", "44.2", "28.7", "--gazetteer", "{list}"}, line(kConstanta)},
      {"NegativeNumbersAreNoOptions", {"lookup", "--gazetteer", "{list}", "-33.8688", "151.2093"}, line(kSydney)},
      {"NumbersAfterTheEndOfOptions",
       {"lookup", "--gazetteer", "{list}", "--", "-33.8688", "+1.512093E2"},
       line(kSydney)},
      {"NumberForms", {"lookup", "--gazetteer", "{list}", "4.42e1", "28.70"}, line(kConstanta)},
      {"None", {"lookup", "--gazetteer", "{list}", "0", "0"}, "null\n"},
      {"LatitudeOutsideTheGlobe", {"lookup", "--gazetteer", "{list}", "90.0001", "28.7"}, "null\n"},
      {"NotANumber", {"lookup", "--gazetteer", "{list}", "NaN", "28.7"}, "null\n"},
      {"Infinite", {"lookup", "--gazetteer", "{list}", "44.2", "-INF"}, "null\n"},
      {"ShippedListFromTheAssetFolder", {"lookup", "44.2", "28.7"}, line(kConstanta), 0, "", "", "{folder}"},
      {"Lines",
       {"lookup", "--gazetteer", "{list}", "--lines"},
       line(kConstanta) + "null\n" + line(R"({"error":"bad line"})") + line(R"({"error":"bad line"})") +
           line(R"({"error":"bad line"})") + line(kSydney) + line(R"({"error":"bad line"})"),
       0,
       "",
       "44.2 28.7\r\n.5 5.\nhere there\n1 2 3\n0x10 1\n  -33.8688\t151.2093 \n\n"},
      {"CheckOk", {"check", "{list}"}, line(R"({"ok":true,"places":3,"regions":2,"countries":2})")},
      {"CheckFailsOnTheMagic",
       {"check", "{bad}"},
       line(R"({"ok":false,"message":"not a gazetteer: expected the magic LXGZ","value":"L\"\u0000\u00ff"})"),
       1},
      {"CheckFailsOnASection",
       {"check", "{damaged}"},
       line(R"({"ok":false,"message":"gazetteer section regionIndex does not fit the file","value":259384})"),
       1},
      {"MissingList",
       {"check", "{folder}/missing.bin"},
       "",
       2,
       "lumarex-places: cannot load place list {folder}/missing.bin: No such file or directory\n"},
      {"InvalidListForLookup",
       {"lookup", "--gazetteer", "{bad}", "1", "2"},
       "",
       2,
       "lumarex-places: cannot load place list {bad}: not a gazetteer: expected the magic LXGZ\n"},
      {"NoShippedList",
       {"lookup", "1", "2"},
       "",
       2,
       "lumarex-places: cannot load place list {folder}/geo/geo/gazetteer_v1.bin: No such file or directory\n",
       "",
       "{folder}/geo"},
      {"NoCommand", {}, "", 64, kUsage},
      {"OneNumber", {"lookup", "--gazetteer", "{list}", "1"}, "", 64, kUsage},
      {"HexIsNoNumber", {"lookup", "--gazetteer", "{list}", "0x10", "1"}, "", 64, kUsage},
      {"UnknownOption", {"lookup", "--fast", "1", "2"}, "", 64, kUsage},
      {"LinesWithNumbers", {"lookup", "--lines", "1", "2"}, "", 64, kUsage},
      {"CheckWithoutFile", {"check"}, "", 64, kUsage},
  };
  return cases;
}

class PlacesTool : public ::testing::TestWithParam<ToolCase> {
 protected:
  // Writes the files once for all cases. The good list goes under `geo` because that is where the
  // program looks inside its asset folder; the `NoShippedList` row names `geo` itself as that
  // folder, so the program searches `geo/geo` and finds nothing.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/lumarex-places-tool-XXXXXX";
    folder_ = fs::path(mkdtemp(pattern));
    const std::string list = writeGazetteer(testing::smallInput());
    fs::create_directories(folder_ / "geo");
    write(folder_ / "geo" / "gazetteer_v1.bin", list);
    std::string bad = list;
    // Four bytes replace four, so everything behind them keeps its position. The length is given
    // because of the zero byte. The quote, zero and 0xff also make `check` show that it escapes
    // the bytes it reports.
    bad.replace(0, 4, std::string("L\"\0\xff", 4));
    write(folder_ / "bad.bin", bad);
    std::string damaged = list;
    // The start of the file stays as it was, so `check` gets past the magic and has to fail on the
    // section.
    testing::write16(damaged, testing::sectionOffset(damaged, GazetteerSection::regionIndex), 7);
    write(folder_ / "damaged.bin", damaged);
    paths_ = {{"{list}", (folder_ / "geo" / "gazetteer_v1.bin").string()},
              {"{bad}", (folder_ / "bad.bin").string()},
              {"{damaged}", (folder_ / "damaged.bin").string()},
              {"{folder}", folder_.string()}};
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  // The temporary stream closes at the end of the statement, so the file is complete before a
  // program is started on it.
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string expand(std::string text) {
    for (const auto& [stand, path] : paths_) {
      for (std::size_t at = text.find(stand); at != std::string::npos; at = text.find(stand, at + path.size())) {
        text.replace(at, stand.size(), path);
      }
    }
    return text;
  }

  static inline fs::path folder_;
  static inline std::map<std::string, std::string> paths_;
};

TEST_P(PlacesTool, AnswersAsContracted) {
  const auto& c = GetParam();
  std::vector<std::string> arguments{LUMAREX_PLACES_TOOL};
  for (const auto& a : c.arguments) arguments.push_back(expand(a));
  // These pointers lead into the strings of `arguments`, so they are collected only after that
  // vector is complete; adding to it later could move the strings and leave the pointers dangling.
  std::vector<const char*> argv;
  for (const auto& a : arguments) argv.push_back(a.c_str());
  // GLib finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);

  // Standard input needs a pipe because the test sends text to it. Output and errors get separate
  // pipes so that each can be compared alone.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  if (c.assetFolder) {
    // `TRUE` replaces a value inherited from the environment of the test run, so that the result
    // does not depend on it.
    g_subprocess_launcher_setenv(launcher, "LUMAREX_ASSET_DIR", expand(*c.assetFolder).c_str(), TRUE);
  } else {
    // Cases without --gazetteer read the fixtures' list, not the shipped one.
    g_subprocess_launcher_setenv(launcher, "LUMAREX_ASSET_DIR", folder_.c_str(), TRUE);
  }
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  ASSERT_NE(process, nullptr) << error->message;
  GBytes* input = g_bytes_new(c.input.data(), c.input.size());
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  // Sends the input, closes it, reads both outputs to their end and waits for the program to
  // finish. Doing this in one call avoids a deadlock on a full pipe, and the exit status can be
  // asked for afterwards.
  ASSERT_TRUE(g_subprocess_communicate(process, input, nullptr, &out, &err, &error)) << error->message;
  g_bytes_unref(input);
  // GLib may return a null pointer for empty bytes, and a `std::string` must not be built from
  // null, so an empty text stands in.
  const auto text = [](GBytes* bytes) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", size);
  };
  EXPECT_EQ(text(out), expand(c.out));
  EXPECT_EQ(text(err), expand(c.err));
  EXPECT_TRUE(g_subprocess_get_if_exited(process));
  EXPECT_EQ(g_subprocess_get_exit_status(process), c.status);
  g_bytes_unref(out);
  g_bytes_unref(err);
  g_object_unref(process);
}

// The case name becomes part of the test's name, so it must be unique and made of characters that
// googletest accepts there, without spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Table, PlacesTool, ::testing::ValuesIn(toolCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumarex
