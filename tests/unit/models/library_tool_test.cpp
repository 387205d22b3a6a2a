#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumarex {
namespace {

namespace fs = std::filesystem;

struct Output {
  std::string out;
  std::string err;
  bool ok = false;
};

Output runTool(const fs::path& workingFolder, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  std::string program = LUMAREX_LIBRARY_TOOL;
  argv.push_back(program.data());
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = -1;
  GError* error = nullptr;
  Output result;
  if (!g_spawn_sync(workingFolder.c_str(), argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status,
                    &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return result;
  }
  result.out = out ? out : "";
  result.err = err ? err : "";
  result.ok = g_spawn_check_wait_status(status, nullptr);
  g_free(out);
  g_free(err);
  return result;
}

class LibraryToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-library-tool-XXXXXX";
    dir_ = fs::path(mkdtemp(pattern));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LibraryToolTest, KindAnswersOneLinePerNameOfAMixedList) {
  const std::string abs = (dir_ / ".cache" / "x.MOV").string();
  auto result = runTool(dir_, {"kind", "IMG_1.JPG", "raw/shot.cr2", "clip.mkv", ".hidden/a.png", "notes.txt", "noext",
                               abs, "/elsewhere/a.jpg", "bad\xFF.webp"});
  EXPECT_TRUE(result.ok) << result.err;
  EXPECT_EQ(
      result.out,
      "{\"path\":\"IMG_1.JPG\",\"kind\":\"image\",\"mime\":\"image/jpeg\",\"raw\":false,\"hidden\":false}\n"
      "{\"path\":\"raw/shot.cr2\",\"kind\":\"image\",\"mime\":\"image/x-canon-cr2\",\"raw\":true,\"hidden\":false}\n"
      "{\"path\":\"clip.mkv\",\"kind\":\"video\",\"mime\":\"video/x-matroska\",\"raw\":false,\"hidden\":false}\n"
      "{\"path\":\".hidden/a.png\",\"kind\":\"image\",\"mime\":\"image/png\",\"raw\":false,\"hidden\":true}\n"
      "{\"path\":\"notes.txt\",\"kind\":null,\"mime\":null,\"raw\":false,\"hidden\":false}\n"
      "{\"path\":\"noext\",\"kind\":null,\"mime\":null,\"raw\":false,\"hidden\":false}\n"
      "{\"path\":\"" +
          abs +
          "\",\"kind\":\"video\",\"mime\":\"video/quicktime\",\"raw\":false,\"hidden\":true}\n"
          "{\"path\":\"/elsewhere/a.jpg\",\"kind\":\"image\",\"mime\":\"image/jpeg\",\"raw\":false,\"hidden\":false}\n"
          "{\"path\":\"bad\xEF\xBF\xBD.webp\",\"kind\":\"image\",\"mime\":\"image/"
          "webp\",\"raw\":false,\"hidden\":false}\n");
}

TEST_F(LibraryToolTest, RefusesAMissingOrUnknownCommand) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"list-all"}}) {
    auto result = runTool(dir_, args);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.err.find("usage: lumarex-library kind FILE..."), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace lumarex
