// The registration screen against the loopback service: the local length
// check, the proof of work and the hand-over to the code screen, and what
// leaving the screen does to a search still running.
#include "ui/screens/auth/register_view.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/worker_lanes.hpp"
#include "screen_logic/account/proof_of_work.hpp"
#include "ui/screens/auth/auth_screen_fixture.hpp"
#include "ui/screens/auth/login_code_view.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChallengeCall = "GET /auth/register/challenge";
constexpr const char* kRegisterCall = "POST /auth/register";

bool shown(Gtk::Widget* widget) {
  return widget != nullptr && widget->get_mapped();
}

// Whether every thread of the CPU lane takes a job within `limit`: each job
// waits for all the others, so one thread still busy keeps them from
// meeting. Answers the moment they met, or none.
std::optional<std::chrono::steady_clock::time_point> cpuLaneMeets(std::chrono::milliseconds limit) {
  WorkerPool& lane = WorkerLanes::process().pool(Lane::cpu);
  const std::size_t threads = lane.size();
  auto arrived = std::make_shared<std::atomic<std::size_t>>(0);
  auto met = std::make_shared<std::atomic<bool>>(false);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (std::size_t i = 0; i < threads; ++i) {
    lane.post([=] {
      ++*arrived;
      while (*arrived < threads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      if (*arrived >= threads) *met = true;
    });
  }
  while (*arrived < threads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  if (*arrived < threads) return std::nullopt;
  return std::chrono::steady_clock::now();
}

class RegisterViewTest : public AuthScreenTest {
 protected:
  void SetUp() override {
    AuthScreenTest::SetUp();
    realLaterScreens = true;
  }

  void fill(const std::string& name, const std::string& email, const std::string& password,
            const std::string& confirmation) {
    entry("nameLabel").set_text(name);
    entry("emailLabel").set_text(email);
    entry("passwordLabel").set_text(password);
    entry("passwordConfirmationLabel").set_text(confirmation);
  }
};

TEST_F(RegisterViewTest, TheLengthIsCheckedHereAndTheConfirmationByTheService) {
  const auto& en = english();
  mount("/register");
  fill("Ana", "ana@example.org", "123456789", "123456789");
  press("createAccountButton");
  ASSERT_TRUE(pumpUntil([&] { return labelText("authErrorLine") == en.newPasswordTooShortMessage(10); }));
  EXPECT_FALSE(top<ui::RegisterView>()->state().busy());
  EXPECT_EQ(service->log().count(kChallengeCall), 0u);
  EXPECT_EQ(service->log().count(kRegisterCall), 0u);

  // Two different passwords long enough: the service compares them.
  fill("Ana", "ana@example.org", "a good password", "another password");
  press("createAccountButton");
  ASSERT_TRUE(
      pumpUntil([&] { return labelText("authErrorLine") == "The password field confirmation does not match."; }));
  ASSERT_TRUE(pumpUntil([&] { return !top<ui::RegisterView>()->state().busy(); }));
  EXPECT_FALSE(top<ui::RegisterView>()->preparing());
  EXPECT_FALSE(shown(find("syncNotificationPreparing")));
  EXPECT_EQ(service->log().count(kChallengeCall), 1u);
  EXPECT_EQ(service->log().count(kRegisterCall), 1u);
  EXPECT_EQ(sent(kRegisterCall, "password_confirmation"), "another password");
  EXPECT_EQ(entry("passwordLabel").get_text(), "a good password") << "what was typed stays";
  EXPECT_EQ(names(), Names{"/register"});
}

TEST_F(RegisterViewTest, ARegistrationOpensTheCodeScreenReadyForTheCode) {
  const auto& en = english();
  mount("/");
  press("createAccountButton");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/", "/register"}; }));
  fill("  Ana Lange ", " ana@example.org ", "a good password", "a good password");
  press("createAccountButton");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/", "/register", "/login/code"}; }));
  auto* code = top<ui::LoginCodeView>();
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->mode(), ui::LoginCodeMode::registration);
  ASSERT_TRUE(pumpUntil([&] { return shown(find("authCodeLabel")) && shown(find("accountDeletionResendAction")); }));
  EXPECT_EQ(entry("emailLabel").get_text(), "ana@example.org");
  EXPECT_NE(labelText("authSubtitle").find("ana@example.org"), std::string::npos);
  const ui::SnackBar* bar = key_.messenger()->current();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text, en.registerCodeSentMessage("ana@example.org"));
  EXPECT_EQ(sent(kRegisterCall, "name"), "Ana Lange");
  EXPECT_EQ(sent(kRegisterCall, "email"), "ana@example.org");
  EXPECT_EQ(sent(kRegisterCall, "deviceName"), "linux");
  EXPECT_TRUE(service->state().lastMail("ana@example.org", "registration"));

  // Back from the code screen finds the form as it was.
  press("backButtonLabel");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/", "/register"}; }));
  EXPECT_EQ(entry("nameLabel").get_text(), "  Ana Lange ");
}

TEST_F(RegisterViewTest, LeavingStopsTheProofOfWorkAndSendsNoRegistration) {
  // The hardest difficulty the client searches: a lucky early counter would
  // end the search before the screen is left.
  service->state().with([](test_service::ServiceData& data) { data.knobs.workDifficulty = kMaxProofOfWorkDifficulty; });
  mount("/");
  press("createAccountButton");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/", "/register"}; }));
  fill("Ana", "ana@example.org", "a good password", "a good password");
  press("createAccountButton");
  ASSERT_TRUE(pumpUntil([&] { return service->log().count(kChallengeCall) == 1; }));
  ASSERT_TRUE(pumpUntil([&] { return shown(find("syncNotificationPreparing")); }));
  auto* view = top<ui::RegisterView>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->preparing());
  // Once the challenge is in, the search has a thread of the lane: not
  // every thread can take a job. The answer may be slow on a busy machine.
  ASSERT_TRUE(pumpUntil([&] { return !cpuLaneMeets(50ms); }, 15s)) << "the search should be running";

  bool gone = false;
  view->add_destroy_notify_callback(&gone, [](void* flag) -> void* {
    *static_cast<bool*>(flag) = true;
    return nullptr;
  });
  // The screen's back button is held off while busy; the navigator's back
  // still leaves.
  nav().pop();
  ASSERT_TRUE(pumpUntil([&] { return gone; }));
  // A search of this difficulty takes minutes: a lane that is free again
  // within seconds had its search stopped.
  EXPECT_TRUE(cpuLaneMeets(10s)) << "the lane stayed busy";
  pumpFor(20ms);
  EXPECT_EQ(service->log().count(kRegisterCall), 0u);
  EXPECT_EQ(names(), Names{"/"});
}

}  // namespace
}  // namespace lumarex::testing
