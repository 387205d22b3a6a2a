// lumarex-media as a real process: its exact output, exit codes and streams.
#include <glib.h>
#include <gtest/gtest.h>

#include "media_test_support.hpp"

namespace lumarex {
namespace {

using namespace lumarex::testing_media;

// The status stays -1 when the process could not be started, which no expected exit code matches.
struct ToolRun {
  std::string out, err;
  int status = -1;
};

// Runs the tool in cwd and waits for it to end, collecting both streams. The argument vector only
// borrows the strings in args, so they must outlive the call, which they do because it is
// synchronous.
ToolRun run(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  std::vector<gchar*> argv{const_cast<gchar*>(LUMAREX_MEDIA_TOOL)};
  for (const auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  // This replaces the whole environment, so neither the machine's time zone nor a translated
  // system message can change the exact texts compared below.
  gchar* envp[] = {const_cast<gchar*>("TZ=UTC"), const_cast<gchar*>("LC_ALL=C"), nullptr};
  gchar *out = nullptr, *err = nullptr;
  gint wait = 0;
  ToolRun result;
  if (g_spawn_sync(cwd.c_str(), argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, nullptr)) {
    result.out = out;
    result.err = err;
    result.status = g_spawn_check_wait_status(wait, nullptr) ? 0 : WEXITSTATUS(wait);
  }
  // GLib allocated both buffers; after a failed start they are still null, which g_free accepts.
  g_free(out);
  g_free(err);
  return result;
}

class LumarexMediaTool : public ::testing::Test {
 protected:
  // Copies below a neutral folder, so that no folder of the build path
  // (a "Downloads" checkout, say) decides the origin.
  std::filesystem::path place(std::string_view fixtureName, const std::filesystem::path& as) {
    // The parent can be the temporary folder itself, as for gps_rational.jpg; create_directories
    // accepts a folder that exists.
    std::filesystem::create_directories((dir.path() / as).parent_path());
    std::filesystem::copy_file(fixture(fixtureName), dir.path() / as);
    return as;
  }
  TempDir dir;
};

TEST_F(LumarexMediaTool, PrintsOneExactJsonObject) {
  place("gps_rational.jpg", "gps_rational.jpg");
  place("recorded.mov", "clips/recorded.mov");
  place("orientation_6.jpg", "Screenshots/IMG_20230105_101500.jpg");
  struct Case {
    std::string path, json;
  };
  // The latitude is 51 + 30/60 + 26.23/3600 = 51.507286..., and the reference W makes the
  // longitude negative. The last case has no date among its Exif tags, so its capture date comes
  // from the file name, while the Screenshots folder decides the origin.
  const Case cases[] = {
      {"gps_rational.jpg",
       R"({"container":"jpeg","captureDate":null,"orientation":null,)"
       R"("gps":{"latitude":51.507286111111114,"longitude":-0.1277861111111111},"origin":"unknown",)"
       R"("exif":{"GPS GPSLatitude":"[51, 30, 2623/100]","GPS GPSLatitudeRef":"N",)"
       R"("GPS GPSLongitude":"[0, 7, 4003/100]","GPS GPSLongitudeRef":"W","GPS GPSVersionID":"[2, 3, 0, 0]",)"
       R"("Image GPSInfo":"44","Image Make":"Acme"}})"},
      {"clips/recorded.mov",
       R"({"container":"isoBmff","captureDate":"2021-07-04T18:30:05","orientation":null,"gps":null,)"
       R"("origin":"unknown","exif":{}})"},
      {"Screenshots/IMG_20230105_101500.jpg",
       R"({"container":"jpeg","captureDate":"2023-01-05T10:15:00","orientation":6,"gps":null,)"
       R"("origin":"screenshot","exif":{"Image Make":"Acme","Image Orientation":"6",)"
       R"("Image ResolutionUnit":"1","Image XResolution":"1","Image YCbCrPositioning":"1","Image YResolution":"1"}})"},
  };
  for (const auto& c : cases) {
    const ToolRun r = run({"meta", c.path}, dir.path());
    EXPECT_EQ(r.status, 0) << c.path;
    EXPECT_EQ(r.out, c.json + "\n") << c.path;
    EXPECT_EQ(r.err, "") << c.path;
  }
}

TEST_F(LumarexMediaTool, UnreadableFilesExitWith2AndOneLine) {
  const ToolRun missing = run({"meta", "missing.jpg"}, dir.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "lumarex-media: cannot read missing.jpg: No such file or directory\n");
  // A folder exists and so gets past the first kind of failure; it is refused for not being a
  // regular file.
  const ToolRun folder = run({"meta", "."}, dir.path());
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, "lumarex-media: cannot read .: not a regular file\n");
}

TEST_F(LumarexMediaTool, DamagedContentIsNoError) {
  // The APP1 segment claims 65535 bytes in a file of 22, and the TIFF directory claims 65535
  // entries. The literal is split before "Exif" because E is a hex digit and would extend the
  // escape; the explicit length keeps the zero bytes.
  writeFile(dir.path() / "broken.jpg", std::string("\xFF\xD8\xFF\xE1\xFF\xFF"
                                                   "Exif\0\0MM\0*\0\0\0\x08\xFF\xFF",
                                                   22));
  const ToolRun r = run({"meta", "broken.jpg"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            R"({"container":"jpeg","captureDate":null,"orientation":null,"gps":null,"origin":"unknown","exif":{}})"
            "\n");
}

// No command, an unknown command and a second path are each refused; only the exit code is checked
// here, not the message.
TEST_F(LumarexMediaTool, UsageErrorsExitWith64) {
  EXPECT_EQ(run({}, dir.path()).status, 64);
  EXPECT_EQ(run({"show", "x"}, dir.path()).status, 64);
  EXPECT_EQ(run({"meta", "a", "b"}, dir.path()).status, 64);
}

}  // namespace
}  // namespace lumarex
