/*
 * Tests setting the wallpaper on Linux without touching a real desktop. Shell scripts in a
 * temporary folder stand in for the desktop programs, and a made-up environment points PATH at
 * them. A script appends its arguments to a log and then exits as the test demands; the tests run
 * the setter or the service above it and compare the result and the logged calls. The log grows
 * over a whole test, so loops that count calls delete it first. The service tests add a folder of
 * picture copies and check which of them remain.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/async.hpp"
#include "core/files.hpp"
#include "services/wallpaper/linux_wallpaper_setter.hpp"
#include "services/wallpaper/wallpaper_service.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Calls = std::vector<std::vector<std::string>>;

// A folder of fake desktop programs that write their argument vectors to a
// log and then do what their script says.
class WallpaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/lumarex-wallpaper-XXXXXX";
    dir_ = mkdtemp(pattern);
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
    log_ = dir_ / "calls.log";
    // One test changes the working directory, which belongs to the whole process.
    oldCwd_ = fs::current_path();
  }
  void TearDown() override {
    // Goes back first, so that the process does not stand in a folder that is being deleted.
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }

  // Writes an executable script that logs one CALL line with its bare name and one ARG line per
  // argument, then runs the given script. Writing the same name again replaces its behaviour,
  // which is how tests switch a program from success to failure.
  void program(const std::string& name, const std::string& script = "exit 0", const fs::path& folder = {}) {
    auto where = folder.empty() ? bin_ : folder;
    fs::create_directories(where);
    files::writeAtomically(where / name,
                           "#!/bin/sh\n{ printf 'CALL %s\\n' \"${0##*/}\"; for a in \"$@\"; do printf 'ARG %s\\n' "
                           "\"$a\"; done; } >> '" +
                               log_.string() + "'\n" + script + "\n",
                           0755);
  }

  // Turns the log back into argument vectors with the program name first. A missing log reads as
  // no calls. An argument that contains a line break would lose everything after the break,
  // because those lines carry no prefix.
  Calls calls() const {
    Calls found;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.starts_with("CALL ")) {
        found.push_back({line.substr(5)});
      } else if (line.starts_with("ARG ") && !found.empty()) {
        found.back().push_back(line.substr(4));
      }
    }
    return found;
  }

  // Starts from nothing, so the desktop of the machine running the tests has no influence. An
  // empty desktop leaves the variable unset, and an empty path means the folder of fake programs.
  Environment environment(const std::string& desktop, const std::string& path = {}) const {
    Environment env{{"PATH", path.empty() ? bin_.string() : path}};
    if (!desktop.empty()) env["XDG_CURRENT_DESKTOP"] = desktop;
    return env;
  }

  // The default path has a blank in it, which shows both that it stays one argument and that it is
  // encoded in URIs. No such file needs to exist.
  std::string apply(const std::string& desktop, const std::string& path = "/w/a b.jpg") {
    LinuxWallpaperSetter setter(environment(desktop));
    return runUntilComplete(setter.apply(path));
  }

  fs::path dir_, bin_, log_, oldCwd_;
};

TEST(WallpaperDesktopTest, DetectsTheDesktopFromTheEnvironment) {
  struct Case {
    std::optional<std::string> current, session;
    LinuxDesktop expected;
  };
  // Both variables are searched, and a more specific name wins over GNOME wherever it stands:
  // GNOME with a cinnamon session is Cinnamon, and XFCE:GNOME is Xfce. Budgie, Pantheon and Unity
  // are handled as GNOME. Letter case does not matter, as X-Cinnamon and cinnamon show.
  const Case cases[] = {
      {"ubuntu:GNOME", {}, LinuxDesktop::gnome},
      {"X-Cinnamon", {}, LinuxDesktop::cinnamon},
      {"KDE", {}, LinuxDesktop::kde},
      {{}, "plasma", LinuxDesktop::kde},
      {"Budgie:GNOME", {}, LinuxDesktop::gnome},
      {"Pantheon", {}, LinuxDesktop::gnome},
      {"Unity", {}, LinuxDesktop::gnome},
      {"LXQt", {}, LinuxDesktop::lxqt},
      {"LXDE", {}, LinuxDesktop::lxde},
      {"MATE", {}, LinuxDesktop::mate},
      {"GNOME", "cinnamon", LinuxDesktop::cinnamon},
      {"XFCE:GNOME", {}, LinuxDesktop::xfce},
      {"sway", "", LinuxDesktop::unknown},
      {{}, {}, LinuxDesktop::unknown},
  };
  for (const auto& c : cases) {
    Environment env;
    // An absent value stays unset, so the cases cover unset and empty variables separately.
    if (c.current) env["XDG_CURRENT_DESKTOP"] = *c.current;
    if (c.session) env["DESKTOP_SESSION"] = *c.session;
    EXPECT_EQ(detectLinuxDesktop(env), c.expected) << c.current.value_or("-") << ":" << c.session.value_or("-");
  }
}

TEST(WallpaperDesktopTest, KdeScriptAndFileUri) {
  // The double quote has to be encoded because the URI is placed inside a quoted string of the KDE
  // script, which a raw quote would end.
  EXPECT_EQ(wallpaperFileUri("/w/a b\"#%.jpg"), "file:///w/a%20b%22%23%25.jpg");
  EXPECT_EQ(kdeWallpaperScript("/w/a b.jpg"),
            "var allDesktops = desktops();for (var i = 0; i < allDesktops.length; i++) {var d = allDesktops[i];"
            "d.wallpaperPlugin = \"org.kde.image\";d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", "
            "\"General\");d.writeConfig(\"Image\", \"file:///w/a%20b.jpg\");}");
}

TEST_F(WallpaperTest, GnomeSetsTheUriTheDarkUriAndTheOptions) {
  program("gsettings");
  EXPECT_EQ(apply("ubuntu:GNOME"), "applied");
  const std::string schema = "org.gnome.desktop.background";
  EXPECT_EQ(calls(), (Calls{{"gsettings", "set", schema, "picture-uri", "file:///w/a%20b.jpg"},
                            {"gsettings", "set", schema, "picture-uri-dark", "file:///w/a%20b.jpg"},
                            {"gsettings", "set", schema, "picture-options", "zoom"}}));
}

TEST_F(WallpaperTest, OnlyTheFirstCommandDecidesOnGsettingsDesktops) {
  struct Case {
    std::string desktop, script, expected;
    std::size_t calls;
  };
  // In the scripts $3 is the settings key, after set and the schema. A failing first command stops
  // the run after one call; once it has succeeded, a later failure neither changes the result nor,
  // on GNOME, stops the remaining commands.
  const Case cases[] = {
      {"GNOME", "[ \"$3\" = picture-uri ] && exit 1; exit 0", "failed", 1},
      {"GNOME", "[ \"$3\" = picture-uri ] && exit 0; exit 1", "applied", 3},
      {"X-Cinnamon", "exit 0", "applied", 2},
      {"X-Cinnamon", "exit 4", "failed", 1},
      {"MATE", "[ \"$3\" = picture-options ] && exit 1; exit 0", "applied", 2},
  };
  for (const auto& c : cases) {
    // The log is emptied so that the count belongs to this case alone.
    fs::remove(log_);
    program("gsettings", c.script);
    EXPECT_EQ(apply(c.desktop), c.expected) << c.desktop << " " << c.script;
    EXPECT_EQ(calls().size(), c.calls) << c.desktop << " " << c.script;
  }
  fs::remove(log_);
  program("gsettings");
  apply("X-Cinnamon");
  EXPECT_EQ(calls()[0], (std::vector<std::string>{"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri",
                                                  "file:///w/a%20b.jpg"}));
  fs::remove(log_);
  apply("MATE");
  // MATE takes the plain path under picture-filename, where the others take a URI.
  EXPECT_EQ(calls()[0],
            (std::vector<std::string>{"gsettings", "set", "org.mate.background", "picture-filename", "/w/a b.jpg"}));
}

TEST_F(WallpaperTest, AMissingGsettingsIsAFailureNotUnavailable) {
  // These desktops do not look for their program beforehand, so its absence shows only as a
  // command that fails.
  EXPECT_EQ(apply("GNOME"), "failed");
  EXPECT_EQ(apply("MATE"), "failed");
  EXPECT_EQ(apply("XFCE"), "failed");
}

TEST_F(WallpaperTest, KdeUsesTheFirstQdbusFound) {
  // KDE does look first, and with no qdbus of any name there is nothing to run.
  EXPECT_EQ(apply("KDE"), "unavailable");
  program("qdbus-qt5");
  program("qdbus6", "exit 0");
  EXPECT_EQ(apply("KDE"), "applied");
  // qdbus6 is preferred although qdbus-qt5 is present too, and the whole script travels as one
  // argument.
  EXPECT_EQ(calls(), (Calls{{"qdbus6", "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                             kdeWallpaperScript("/w/a b.jpg")}}));
  // qdbus-qt5 would still succeed, but a failure of the chosen program is final and no other is
  // tried.
  program("qdbus6", "exit 1");
  EXPECT_EQ(apply("KDE"), "failed");
}

TEST_F(WallpaperTest, XfceSetsEveryMonitorAndWorkspace) {
  // Four of the five lines are last-image properties. One is padded with blanks that must be
  // trimmed, the image-style line must be skipped, and the last line has no line break but still
  // counts.
  const std::string listing =
      "printf '/backdrop/screen0/monitor0/workspace0/last-image\\n  "
      "/backdrop/screen0/monitor0/workspace1/last-image  \\n/backdrop/screen0/monitor0/image-style\\n"
      "/backdrop/screen0/monitorHDMI/workspace0/last-image\\n/backdrop/screen0/monitorHDMI/workspace1/last-image'";
  // In the listing call $3 is -l; in a setting call $4 is the property. Setting workspace0 of the
  // HDMI monitor fails, yet the result is applied and the property after it is still set.
  program("xfconf-query", "if [ \"$3\" = -l ]; then " + listing +
                              "; exit 0; fi\ncase \"$4\" in *HDMI*workspace0*) exit 1;; esac\nexit 0");
  EXPECT_EQ(apply("XFCE", "/w/x.jpg"), "applied");
  auto made = calls();
  // One listing and four settings, the failed one included.
  ASSERT_EQ(made.size(), 5u);
  EXPECT_EQ(made[0], (std::vector<std::string>{"xfconf-query", "-c", "xfce4-desktop", "-l"}));
  EXPECT_EQ(made[2], (std::vector<std::string>{"xfconf-query", "-c", "xfce4-desktop", "-p",
                                               "/backdrop/screen0/monitor0/workspace1/last-image", "-s", "/w/x.jpg"}));
  EXPECT_EQ(made[4][4], "/backdrop/screen0/monitorHDMI/workspace1/last-image");

  struct Case {
    std::string script;
  };
  // Three ways to end with nothing set: no last-image property in the list, a listing that prints
  // one but exits with an error, and settings that all fail.
  for (const auto& script : {std::string("printf '/backdrop/screen0/monitor0/image-style\\n'; exit 0"),
                             std::string("[ \"$3\" = -l ] && { printf 'last-image\\n'; exit 2; }; exit 0"),
                             std::string("[ \"$3\" = -l ] && { printf 'last-image\\n'; exit 0; }; exit 1")}) {
    program("xfconf-query", script);
    EXPECT_EQ(apply("XFCE"), "failed") << script;
  }
}

TEST_F(WallpaperTest, ProgramsLookedUpFirstAreUnavailableWhenMissing) {
  struct Case {
    std::string desktop, program;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"LXQt", "pcmanfm-qt", {"--set-wallpaper=/w/a b.jpg"}},
      {"LXDE", "pcmanfm", {"--set-wallpaper=/w/a b.jpg"}},
      {"", "feh", {"--bg-fill", "/w/a b.jpg"}},
  };
  // Each program goes through three states in turn: missing, present but failing, and working.
  for (const auto& c : cases) {
    fs::remove(log_);
    EXPECT_EQ(apply(c.desktop), "unavailable") << c.program;
    program(c.program, "exit 3");
    EXPECT_EQ(apply(c.desktop), "failed") << c.program;
    program(c.program);
    EXPECT_EQ(apply(c.desktop), "applied") << c.program;
    auto expected = c.arguments;
    expected.insert(expected.begin(), c.program);
    // The failing run was logged as well, so only the last call is compared.
    EXPECT_EQ(calls().back(), expected);
    // Taken away again, so the next case starts without it.
    fs::remove(bin_ / c.program);
  }
  EXPECT_EQ(apply("GNOME", ""), "failed");
}

TEST_F(WallpaperTest, ProgramsInRelativePathEntriesAreNeverRun) {
  // From here the relative entries really lead to working programs. In another working directory
  // the test would pass even if such entries were honoured.
  fs::current_path(dir_);
  for (const char* name : {"gsettings", "feh", "qdbus"}) program(name, "exit 0", dir_ / "rel");
  program("feh", "exit 0", dir_);
  // Empty entries, as in the doubled colon, conventionally mean the current directory, so they
  // have to be passed over like the dot. In the last path the absolute folder holds none of the
  // programs.
  for (const std::string& path : {std::string("rel"), std::string(".:rel::"), std::string("rel:" + bin_.string())}) {
    for (const char* desktop : {"GNOME", "KDE", ""}) {
      LinuxWallpaperSetter setter(environment(desktop, path));
      auto word = runUntilComplete(setter.apply("/w/a.jpg"));
      // The word depends on whether the desktop looks its program up first, so only applied is
      // ruled out.
      EXPECT_NE(word, "applied") << path << " " << desktop;
    }
    EXPECT_FALSE(LinuxWallpaperSetter::defaultIsOnPath(environment("", path))("feh")) << path;
  }
  // Shows that nothing was started at all, whatever result was reported.
  EXPECT_TRUE(calls().empty());
}

TEST_F(WallpaperTest, ThePathProbeLooksForFilesInAbsoluteEntriesOnly) {
  files::writeAtomically(bin_ / "plain", "not executable", 0644);
  fs::create_directories(bin_ / "folder");
  auto probe = LinuxWallpaperSetter::defaultIsOnPath(environment("", "::.:" + bin_.string()));
  // The file is not executable and is still found: the probe asks for a file and not for the right
  // to run it.
  EXPECT_TRUE(probe("plain"));
  EXPECT_FALSE(probe("folder"));
  EXPECT_FALSE(probe("missing"));
  // Without a PATH there is no built-in list of folders to fall back on.
  EXPECT_FALSE(LinuxWallpaperSetter::defaultIsOnPath({})("plain"));
}

class WallpaperServiceTest : public WallpaperTest {
 protected:
  WallpaperService service(std::function<Task<std::optional<Json>>()> describe, const std::string& desktop = "GNOME") {
    // The environment is copied into the factory below, which is called after this function has
    // returned. It holds just the path of the program folder, so programs written later are still
    // found.
    auto env = environment(desktop);
    return WallpaperService(std::move(describe), WallpaperCopies(dir_ / "support"),
                            [env] { return LinuxWallpaperSetter(env); });
  }
  static std::function<Task<std::optional<Json>>()> answering(std::optional<Json> answer) {
    return [answer]() -> Task<std::optional<Json>> { co_return answer; };
  }
  // Lists subfolders as well as files, and throws when the folder does not exist yet.
  std::set<std::string> wallpapers() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_ / "support" / "wallpapers")) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }
};

TEST_F(WallpaperServiceTest, DescribeReadsTheRunnersAnswer) {
  struct Case {
    std::optional<Json> answer;
    std::string desktop;
    WallpaperTarget expected;
  };
  // Sizes are rounded, 1920.6 to 1921 and 2.5 to 3, and a missing value or one that is no number
  // counts as 0. Cropping in the app needs two positive sides and a desktop that can be set;
  // otherwise the target is unsupported. The other two modes depend on neither. An unknown mode
  // keeps its size, while a mode that is no text does not.
  const Case cases[] = {
      {Json{{"mode", "inAppCrop"}, {"screenWidth", 1920.6}, {"screenHeight", 1080}},
       "GNOME",
       {WallpaperMode::inAppCrop, 1921, 1080}},
      {Json{{"mode", "inAppCrop"}, {"screenWidth", -1920.5}, {"screenHeight", 1080}}, "GNOME",
       kUnsupportedWallpaperTarget},
      {Json{{"mode", "inAppCrop"}, {"screenWidth", 0}, {"screenHeight", 1080}}, "GNOME", kUnsupportedWallpaperTarget},
      {Json{{"mode", "inAppCrop"}, {"screenWidth", "1920"}, {"screenHeight", 1080}}, "GNOME",
       kUnsupportedWallpaperTarget},
      {Json{{"mode", "inAppCrop"}, {"screenHeight", 1080}}, "GNOME", kUnsupportedWallpaperTarget},
      {Json{{"mode", "inAppCrop"}, {"screenWidth", 1920}, {"screenHeight", 1080}}, "", kUnsupportedWallpaperTarget},
      {Json{{"mode", "systemCrop"}, {"screenWidth", 0}}, "", {WallpaperMode::systemCrop, 0, 0}},
      {Json{{"mode", "photosLibrary"}, {"screenWidth", 2.5}, {"screenHeight", true}},
       "",
       {WallpaperMode::photosLibrary, 3, 0}},
      {Json{{"mode", "crop"}, {"screenWidth", 1920}, {"screenHeight", 1080}},
       "GNOME",
       {WallpaperMode::unsupported, 1920, 1080}},
      {Json{{"mode", 1}}, "GNOME", kUnsupportedWallpaperTarget},
      {std::nullopt, "GNOME", kUnsupportedWallpaperTarget},
      {Json(nullptr), "GNOME", kUnsupportedWallpaperTarget},
  };
  for (const auto& c : cases) {
    auto s = service(answering(c.answer), c.desktop);
    EXPECT_EQ(runUntilComplete(s.describe()), c.expected) << (c.answer ? c.answer->dump() : "none");
  }
  // With no known desktop, an installed feh is enough to make cropping in the app possible.
  program("feh");
  auto withFeh = service(answering(Json{{"mode", "inAppCrop"}, {"screenWidth", 800}, {"screenHeight", 600}}), "");
  EXPECT_EQ(runUntilComplete(withFeh.describe()), (WallpaperTarget{WallpaperMode::inAppCrop, 800, 600}));
  // Describing may look for a program but must not start one.
  EXPECT_TRUE(calls().empty());
}

TEST_F(WallpaperServiceTest, AnUnreachableRunnerIsUnsupportedOtherErrorsPassOn) {
  auto missing = service([]() -> Task<std::optional<Json>> {
    throw WallpaperChannelUnavailable("no handler");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself and not the awaited task.
    co_return std::nullopt;
  });
  EXPECT_EQ(runUntilComplete(missing.describe()), kUnsupportedWallpaperTarget);
  auto broken = service([]() -> Task<std::optional<Json>> {
    throw std::logic_error("codec");
    co_return std::nullopt;
  });
  // Just the missing channel is translated into an answer; other exceptions reach the caller.
  EXPECT_THROW(runUntilComplete(broken.describe()), std::logic_error);
}

TEST_F(WallpaperServiceTest, ApplyRunsNothingForAnEmptyPathOrAnUnframedPicture) {
  program("gsettings");
  auto s = service(answering(std::nullopt));
  // The empty path is refused even though the picture is said to be framed.
  EXPECT_EQ(runUntilComplete(s.apply("", true)), WallpaperApplyResult::unavailable);
  EXPECT_EQ(runUntilComplete(s.apply("/w/a.jpg", false)), WallpaperApplyResult::needsCrop);
  EXPECT_TRUE(calls().empty());
  // The same program and service succeed here, so the empty log above was not due to a missing
  // program.
  EXPECT_EQ(runUntilComplete(s.apply("/w/a.jpg", true)), WallpaperApplyResult::applied);
}

TEST(WallpaperResultTest, ResultWords) {
  // Words are matched exactly: a capital letter, an empty word or an unknown one counts as failed.
  const std::pair<std::string, WallpaperApplyResult> cases[] = {
      {"applied", WallpaperApplyResult::applied},         {"savedToPhotos", WallpaperApplyResult::savedToPhotos},
      {"cancelled", WallpaperApplyResult::cancelled},     {"needsCrop", WallpaperApplyResult::needsCrop},
      {"unavailable", WallpaperApplyResult::unavailable}, {"failed", WallpaperApplyResult::failed},
      {"Applied", WallpaperApplyResult::failed},          {"", WallpaperApplyResult::failed},
  };
  for (const auto& [word, result] : cases) EXPECT_EQ(WallpaperService::resultFrom(word), result) << word;
}

TEST_F(WallpaperServiceTest, ASuccessfulApplyKeepsExactlyItsCopy) {
  program("gsettings");
  auto s = service(answering(std::nullopt));
  auto folder = dir_ / "support" / "wallpapers";
  // The subfolder shows that the clean-up removes files and leaves folders alone.
  fs::create_directories(folder / "sub");
  for (const char* old : {"old.jpg", "old.png", "notes"}) files::writeAtomically(folder / old, "x");
  EXPECT_EQ(runUntilComplete(s.applyFramedPicture("jpeg bytes")), WallpaperApplyResult::applied);
  auto left = wallpapers();
  // The subfolder and the new copy; all three older files are gone, the one without an extension
  // too.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.contains("sub"));
  auto copy = *std::find_if(left.begin(), left.end(), [](const std::string& n) { return n != "sub"; });
  EXPECT_EQ(copy.size(), 36u + 4u);
  EXPECT_TRUE(copy.ends_with(".jpg"));
  EXPECT_EQ(files::readAll(folder / copy), "jpeg bytes");
  // Joining the plain path works because this temporary path has no character that needs encoding.
  EXPECT_EQ(calls()[0].back(), "file://" + (folder / copy).string());

  // A refused apply removes its own copy and leaves the current one.
  program("gsettings", "exit 1");
  EXPECT_EQ(runUntilComplete(s.applyFramedPicture("other")), WallpaperApplyResult::failed);
  // The same set of names as before: the refused copy is gone and the applied one was not cleaned
  // up.
  EXPECT_EQ(wallpapers(), left);
}

TEST_F(WallpaperServiceTest, TwoAppliesTakeTurnsSoTheAppliedCopyStays) {
  program("gsettings", "sleep 0.2; exit 0");
  auto s = service(answering(std::nullopt));
  int done = 0;
  // Captures by reference, so the lambda and its locals must outlive both tasks; the loop below
  // waits for both before the scope ends. Fatal assertions cannot be used inside, because they
  // contain a plain return, which a coroutine does not allow.
  auto one = [&](std::string bytes) -> Task<void> {
    EXPECT_EQ(co_await s.applyFramedPicture(std::move(bytes)), WallpaperApplyResult::applied);
    ++done;
  };
  spawn(one("first"));
  spawn(one("second"));
  while (done < 2) iterateCurrentContext(true);
  auto made = calls();
  // Two applies with three gsettings commands each.
  ASSERT_EQ(made.size(), 6u);
  // Each apply's three commands run together.
  EXPECT_EQ(made[0].back(), made[1].back());
  // The third command of each group, at index 2 and 5, ends in the picture option and not in a
  // URI, so it is left out.
  EXPECT_EQ(made[3].back(), made[4].back());
  // The desktop holds the last copy applied, and that copy is still there.
  auto current = made[3].back().substr(std::string("file://").size());
  // Exactly one copy is left: the second apply removed the first one's, and the first did not
  // remove the second's while it waited.
  EXPECT_EQ(wallpapers(), std::set<std::string>{fs::path(current).filename().string()});
  EXPECT_EQ(files::readAll(current), "second");
}

}  // namespace
}  // namespace lumarex
