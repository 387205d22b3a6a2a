// lumarex-occasions run as a real process on small files.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/glib_handles.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  // Stays -1 when the process could not be started or its output could not be read, so no
  // comparison with 0, 2 or 64 can pass by accident.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool to its end and returns its exit status with everything it wrote to both outputs. A
// failure to start or to read is recorded with ADD_FAILURE, which does not stop the calling test,
// so the caller goes on with a ToolRun whose status is still -1.
ToolRun runTool(const std::vector<std::string>& arguments) {
  glib::Object<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  // The capture times in the library carry no offset, so the millisecond values expected below
  // hold only in this zone. It is set for the child alone; the test process keeps its own.
  g_subprocess_launcher_setenv(launcher.get(), "TZ", "Europe/Berlin", TRUE);
  std::vector<const char*> argv{LUMAREX_OCCASIONS_TOOL};
  for (const auto& a : arguments) argv.push_back(a.c_str());
  // g_subprocess_launcher_spawnv takes no count and reads up to the null pointer. The other
  // entries borrow the strings in `arguments`, which outlive the call.
  argv.push_back(nullptr);
  ToolRun run;
  GError* error = nullptr;
  glib::Object<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
  if (!process) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return run;
  }
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  // Drains both pipes at once and waits for the exit, so a child that fills one pipe cannot block,
  // and the exit status is there to be read afterwards.
  if (g_subprocess_communicate(process.get(), nullptr, nullptr, &out, &err, &error)) {
    run.status = g_subprocess_get_exit_status(process.get());
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
    // g_bytes_get_data may return null for empty data, hence the "" in its place. Assigning with
    // the size keeps any zero bytes in the output.
    run.out.assign(bytes ? bytes : "", size);
    bytes = static_cast<const char*>(g_bytes_get_data(err, &size));
    run.err.assign(bytes ? bytes : "", size);
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  // The caller owns both buffers after g_subprocess_communicate. They start as null, so this also
  // holds when the call failed without setting them.
  if (out) g_bytes_unref(out);
  if (err) g_bytes_unref(err);
  return run;
}

class OccasionsToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal. Each test gets a directory of its own.
    char pattern[] = "/tmp/lumarex-occasions-tool-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes `text` unchanged into the test's directory and returns the full path for the command
  // line. The temporary stream closes at the end of its statement, so the content is in the file
  // before a tool is started on it.
  std::string file(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  fs::path dir_;
};

// Six pictures within five minutes and one without a capture time: one
// event, no home.
const std::string kLibrary = R"({"now":"2024-07-01T12:00:00","items":[
  {"id":"al::1.jpg","takenAt":"2024-05-10T09:00:00","type":"image","lat":48.2,"lon":16.37,
   "place":{"t":"Wien","r":"Wien","c":"AT","n":"Austria"}},
  {"id":"al::2.jpg","takenAt":"2024-05-10T09:01:00","type":"image"},
  {"id":"al::3.jpg","takenAt":"2024-05-10T09:02:00","type":"video"},
  {"id":"al::4.jpg","takenAt":"2024-05-10T09:03:00","type":"image"},
  {"id":"al::5.jpg","takenAt":"2024-05-10T09:04:00","type":"image"},
  {"id":"al::6.jpg","takenAt":"2024-05-10T09:05:00.5","type":"image"},
  {"id":"al::x.jpg","takenAt":null,"type":"image"}]})";

// The newest picture, 09:05:00.5 in Berlin, lies 300500 ms after the first: 1715324400000 + 300500
// gives the 1715324700500 in the fingerprint. What follows "id=" is not compared; the second check
// starts again at the occasions.
TEST_F(OccasionsToolTest, PrintsHomeFingerprintAndOccasionsInTheStoredForms) {
  const ToolRun run = runTool({"detect", file("library.json", kLibrary)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // 2024-05-10T09:00 in Berlin is 07:00 UTC: 1715324400000 ms.
  const std::string prefix = R"({"home":null,"fingerprint":"v2:7:1:1:1715324700500:id=)";
  ASSERT_EQ(run.out.substr(0, prefix.size()), prefix) << run.out;
  EXPECT_EQ(run.out.substr(run.out.find("\",\"occasions\"")),
            R"(","occasions":[{"id":"occ:1715324400000","k":"event","i":["al::1.jpg","al::2.jpg","al::3.jpg",)"
            R"("al::4.jpg","al::5.jpg","al::6.jpg"],"s":"2024-05-10T09:00:00.000","e":"2024-05-10T09:05:00.500",)"
            R"("t":["Wien"],"r":["Wien"],"c":["AT"],"l":1,"tc":{"Wien":1}}]})"
            "\n");
}

// rfind with position 0 can match only at the very start, so it tests that the output begins with
// the override, followed by a fingerprint that now also names the home.
TEST_F(OccasionsToolTest, TheHomeOverrideReplacesDetection) {
  std::string library = kLibrary;
  // Position 1 is just behind the opening brace, so the override becomes the first member and its
  // trailing comma joins it to "now".
  library.insert(1, R"("homeOverride":{"lat":52.0,"lon":13.4,"days":0},)");
  const ToolRun run = runTool({"detect", file("library.json", library)});
  EXPECT_EQ(run.status, 0) << run.err;
  // The pictures lie 500 km from that home: a day out, not an event.
  EXPECT_EQ(run.out.rfind(R"({"home":{"lat":52.0,"lon":13.4,"days":0},"fingerprint":"v2:7:1:1:1715324700500:)"
                          R"(home=52.0,13.4:id=)",
                          0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find(R"("k":"dayOut")"), std::string::npos) << run.out;
}

TEST_F(OccasionsToolTest, RefusesWhatItCannotReadWithOneLineAndStatusTwo) {
  struct Case {
    const char* name;
    std::string path;
  };
  // Each input fails at a different point: broken JSON, a path never written, a list of the wrong
  // type, a time that does not parse, a latitude given as a string, and a home without its
  // latitude.
  const std::vector<Case> cases = {
      {"truncated", file("truncated.json", kLibrary.substr(0, kLibrary.size() / 2))},
      {"missing", (dir_ / "missing.json").string()},
      {"items not a list", file("shape.json", R"({"items":{}})")},
      {"bad time", file("time.json", R"({"items":[{"id":"a","takenAt":"yesterday","type":"image"}]})")},
      {"bad latitude", file("lat.json", R"({"items":[{"id":"a","takenAt":null,"type":"image","lat":"52"}]})")},
      {"bad home", file("home.json", R"({"homeOverride":{"lon":1},"items":[]})")},
  };
  for (const auto& c : cases) {
    const ToolRun run = runTool({"detect", c.path});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    // Exactly one line feed means one line of message, with the name of the case shown when the
    // count differs.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
  }
  // Wrong use has its own status, 64, apart from the 2 for input that cannot be read: first a
  // missing path, then an unknown command with a readable file.
  EXPECT_EQ(runTool({"detect"}).status, 64);
  EXPECT_EQ(runTool({"list", file("library.json", kLibrary)}).status, 64);
}

}  // namespace
}  // namespace lumarex
