// The reset and shared-album links reaching the real app: the runner
// started with "--route=<link>" hands the route to the app library, whose
// start-route choice alone decides what the window shows. The app's root is read
// through the start-up probe library.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "runner_harness.hpp"

namespace lumarex::testing {
namespace {

const std::string kToken(40, 'k');
constexpr const char* kAppRoot = "name=lumarex-app ";
constexpr const char* kResetScreen = "name=ResetPasswordView ";

// A start of the real app whose root the probe writes to a file.
class ProbedLaunch {
 public:
  ProbedLaunch(RunnerSandbox& sandbox, const std::string& label, const std::vector<std::string>& arguments)
      : dump_(sandbox.root() + "/probe-" + label + ".txt"),
        child_(sandbox.launch(arguments, "", "", LUMAREX_PROBE_LIBRARY,
                              {{"LUMAREX_PROBE_APP", LUMAREX_REAL_APP}, {"LUMAREX_PROBE_DUMP", dump_}})) {}

  Child& child() { return child_; }

  std::string dump() const {
    std::ifstream in(dump_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool waitForText(const std::string& text, int timeoutMs = 20000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (dump().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

 private:
  std::string dump_;
  Child& child_;
};

TEST(ResetLinkE2eTest, AWellFormedLinkShowsTheResetScreen) {
  RunnerSandbox sandbox;
  ProbedLaunch app(sandbox, "link", {"--route=/reset-password?token=" + kToken + "&email=a@b.c"});
  ASSERT_TRUE(app.waitForText("window mapped=1")) << sandbox.log(0) << app.dump();
  ASSERT_TRUE(app.waitForText(kResetScreen)) << sandbox.log(0) << app.dump();
  EXPECT_NE(app.dump().find("a@b.c"), std::string::npos) << "the link's address is on the screen";
  // Neither the runner nor the app logs the route.
  EXPECT_EQ(sandbox.log(0).find(kToken), std::string::npos) << sandbox.log(0);
  EXPECT_TRUE(app.child().running());
}

TEST(ResetLinkE2eTest, AMalformedLinkShowsTheNormalStartRoute) {
  RunnerSandbox sandbox;
  // The same start without any route, for what the normal start shows.
  std::string normal;
  {
    ProbedLaunch plain(sandbox, "plain", {});
    ASSERT_TRUE(plain.waitForText(kAppRoot)) << sandbox.log(0) << plain.dump();
    normal = plain.dump();
    plain.child().stop();
  }
  const std::string shortToken(31, 'k');
  ProbedLaunch app(sandbox, "malformed", {"--route=/reset-password?token=" + shortToken + "&email=a@b.c"});
  ASSERT_TRUE(app.waitForText(kAppRoot)) << sandbox.log(1) << app.dump();
  EXPECT_EQ(app.dump().find(kResetScreen), std::string::npos) << app.dump();
  // The same start page as without a route.
  int pages = 0;
  for (const char* page : {"name=LoginView ", "name=empty-page ", "name=FirstRunSetupView "}) {
    const bool normally = normal.find(page) != std::string::npos;
    pages += normally ? 1 : 0;
    if (normally) {
      EXPECT_TRUE(app.waitForText(page)) << page << app.dump();
    } else {
      EXPECT_EQ(app.dump().find(page), std::string::npos) << page << app.dump();
    }
  }
  EXPECT_EQ(pages, 1) << normal;
}

TEST(ResetLinkE2eTest, ASecondLaunchDropsItsRouteWithOneLine) {
  RunnerSandbox sandbox;
  ProbedLaunch first(sandbox, "first", {});
  ASSERT_TRUE(first.waitForText(kAppRoot)) << sandbox.log(0) << first.dump();
  ProbedLaunch second(sandbox, "second", {"--route=/reset-password?token=" + kToken + "&email=a@b.c"});
  EXPECT_EQ(second.child().waitExit(10000), std::optional<int>(0)) << sandbox.log(1);
  const std::string said = sandbox.log(1);
  EXPECT_NE(said.find("the route given to this launch is dropped"), std::string::npos) << said;
  EXPECT_EQ(said.find(kToken), std::string::npos) << said;
  EXPECT_EQ(said.find("reset-password"), std::string::npos) << said;
  EXPECT_EQ(first.dump().find(kResetScreen), std::string::npos);
  EXPECT_TRUE(first.child().running());
}

TEST(ResetLinkE2eTest, ASharedAlbumLinkShowsThePublicAlbumScreen) {
  RunnerSandbox sandbox;
  const std::string token(32, 'p');
  ProbedLaunch app(sandbox, "shared", {"--route=/s/" + token + "?from=mail"});
  ASSERT_TRUE(app.waitForText("window mapped=1")) << sandbox.log(0) << app.dump();
  ASSERT_TRUE(app.waitForText("name=SharedAlbumView ")) << sandbox.log(0) << app.dump();
  EXPECT_EQ(sandbox.log(0).find(token), std::string::npos) << sandbox.log(0);
  EXPECT_TRUE(app.child().running());
}

}  // namespace
}  // namespace lumarex::testing
