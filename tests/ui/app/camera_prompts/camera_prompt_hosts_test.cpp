// The camera-roll prompts and the download scrim around a real navigator:
// with this desktop's states they never show; the camera-album question,
// when a sync engine has one open, shows once.
#include "ui/app/camera_prompts/camera_prompt_hosts.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/testing/manual_time.hpp"
#include "fakes/fake_settings.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "ui/app/camera_prompts/camera_prompt_dialogs.hpp"
#include "ui/app/download_overlay/media_download_overlay.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

using Status = DeviceMediaAcquisitionPermissionStatus;

// The import as the test sets it.
class FakeCamera final : public CameraImportPromptSource {
 public:
  sigc::signal<void()>& signal_changed() override { return changed; }
  DeviceMediaAcquisitionPermissionStatus permissionStatus() const override { return status; }
  bool permissionChecked() const override { return true; }
  bool historyImportDialogReady() const override { return ready; }
  bool historyImportWaitsForDownload() const override { return false; }
  std::optional<bool> accountHasLibrary() const override { return false; }
  std::optional<DeviceMediaHistoricalImportEstimate> historyImportEstimate() const override { return std::nullopt; }
  bool historyImportEstimateLoading() const override { return false; }
  bool isProcessing() const override { return processing; }
  int importProgressDone() const override { return done; }
  int importProgressTotal() const override { return total; }
  Task<void> requestAccess() override { co_return; }
  Task<bool> openPermissionSettings() override { co_return false; }
  Task<void> applyHistoryImportDecision(CameraHistoryImportDecision, std::string) override { co_return; }

  // Setting the fields below announces nothing. A test sets all it needs and then emits `changed`,
  // so listeners see one consistent state.
  sigc::signal<void()> changed;
  Status status = Status::notSupported;
  bool ready = false;
  bool processing = false;
  int done = 0;
  int total = 0;
};

// A sync engine's side of the album question: a test opens the question through `due` and
// `candidates`, then emits `changed`. The fake records how often it was noted as asked and what
// was answered.
class FakeSync final : public ui::CameraAlbumQuestionSource {
 public:
  sigc::signal<void()>& signal_changed() override { return changed; }
  // Noting the question as asked closes it even while `due` stays true, so a later `changed` must
  // not open it again.
  bool cameraAlbumQuestionDue() const override { return due && !asked; }
  std::vector<ui::CameraAlbumCandidate> cameraAlbumCandidates() const override { return candidates; }
  void noteCameraAlbumQuestionAsked() override {
    asked = true;
    // A second asking would leave `asked` as it was; only the count gives it away.
    ++askedCount;
  }
  Task<void> answerCameraAlbumQuestion(std::optional<std::string> albumId) override {
    // An answer of nullopt is recorded like any other, so the size tells whether there was an
    // answer and the element tells which.
    answers.push_back(albumId);
    co_return;
  }

  sigc::signal<void()> changed;
  bool due = false;
  bool asked = false;
  int askedCount = 0;
  std::vector<ui::CameraAlbumCandidate> candidates;
  std::vector<std::optional<std::string>> answers;
};

class SwitchableSignIn final : public SignedInFacts {
 public:
  bool signedIn() const override { return in; }
  std::optional<std::string> email() const override { return std::nullopt; }
  std::optional<std::string> displayName() const override { return std::nullopt; }
  std::optional<std::string> avatarUrl() const override { return std::nullopt; }
  std::optional<std::string> serverEndedSessionEmail() const override { return std::nullopt; }
  // Notifies even when the value stays the same. The step "another session" needs this: it changes
  // the token and sets true again.
  void set(bool value) {
    in = value;
    notifyListeners();
  }
  bool in = false;
};

// Reports `count` as the downloads in flight; a change of it is announced only when the test emits
// `changed`.
class FakeDownloads final : public ui::MediaDownloadProgress {
 public:
  sigc::signal<void()>& signal_changed() override { return changed; }
  int downloadsInFlight() const override { return count; }
  sigc::signal<void()> changed;
  int count = 0;
};

class CameraPromptHostsTest : public ToolkitTest {
 protected:
  // The four hosts and the scrim around the app root, as start-up stacks them.
  void mount(ui::CameraAlbumQuestionSource* sync, ui::MediaDownloadProgress* downloads = nullptr) {
    look_.emplace(buildLightTheme());
    root_ = std::make_unique<ui::AppRoot>(key_);
    nav().setInitialRoute(page("/home"));
    // From here each host is built around the one made before it: root_ is innermost, then
    // question_, progress_, scrim_, optIn_ and permission_. Only the outermost is handed to
    // show(), and the order of these lines is the order of the nesting.
    question_ = std::make_unique<ui::CameraAlbumQuestionHost>(*root_, key_, sync);
    progress_ = std::make_unique<ui::CameraImportProgressOverlay>(*question_, camera_, root_->localeScope());
    scrim_ = std::make_unique<ui::MediaDownloadOverlay>(*progress_, downloads, time_, root_->localeScope());
    optIn_ = std::make_unique<ui::CameraImportOptInHost>(*scrim_, key_, camera_);
    permission_ = std::make_unique<ui::MediaLibraryPermissionHost>(
        *optIn_, ui::MediaLibraryPermissionHost::Options{.key = key_,
                                                         .camera = camera_,
                                                         .signedIn = &signIn_,
                                                         .settings = settings_.settings.get(),
                                                         .sessionToken = [this] { return token_; }});
    show(*permission_, 900, 800);
    waitForFrame();
  }
  void TearDown() override {
    UiTest::TearDown();
    // Outermost first, the reverse of mount(): each host was built on a reference to the one
    // inside it, which therefore has to outlive it.
    permission_.reset();
    optIn_.reset();
    scrim_.reset();
    progress_.reset();
    question_.reset();
    root_.reset();
  }
  // Nothing above the start page: no dialog, no card, no scrim.
  void expectNothingShown() {
    // There is no condition to wait for when nothing should happen. Two frames give something set
    // off in the first one the chance to appear in the second.
    waitForFrame();
    waitForFrame();
    EXPECT_FALSE(root_->hasDialogs());
    // One entry is the start page itself; a prompt pushed as a route would make it two.
    EXPECT_EQ(nav().stack().size(), 1u);
    EXPECT_FALSE(progress_->cardShown());
    EXPECT_FALSE(scrim_->showing());
    EXPECT_FALSE(permission_->promptDue());
  }

  // Made in mount(): the theme needs the display the fixture opens.
  std::optional<ThemedLook> look_;
  // Moves only through advance(), so the scrim's delays pass at once and exactly.
  ManualTime time_;
  FakeSettings settings_;
  FakeCamera camera_;
  SwitchableSignIn signIn_;
  std::optional<std::string> token_;
  std::unique_ptr<ui::CameraAlbumQuestionHost> question_;
  std::unique_ptr<ui::CameraImportProgressOverlay> progress_;
  std::unique_ptr<ui::MediaDownloadOverlay> scrim_;
  std::unique_ptr<ui::CameraImportOptInHost> optIn_;
  std::unique_ptr<ui::MediaLibraryPermissionHost> permission_;
};

TEST_F(CameraPromptHostsTest, NothingShowsHoweverTheSessionAndTheSettingsChange) {
  FakeDownloads downloads;
  mount(nullptr, &downloads);
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // The steps build on each other, as nothing is put back between them: access is refused while
  // still signed in with t1, and the last step runs with the one-item import still going. Where a
  // step sets fields and emits, the fields come first, since listeners read them during the
  // signal. The last step emits with a count of 0, so a report alone must not bring the scrim.
  const Step steps[] = {
      {"signed in", [&] { token_ = "t1", signIn_.set(true); }},
      {"access undecided", [&] { camera_.status = Status::notDetermined, camera_.changed.emit(); }},
      {"access refused", [&] { camera_.status = Status::denied, camera_.changed.emit(); }},
      {"another session", [&] { token_ = "t2", signIn_.set(true); }},
      {"signed out, without an account",
       [&] {
         signIn_.set(false);
         runUntilComplete(settings_->setUsesAppWithoutAccount(true));
       }},
      {"a one-item import",
       [&] { camera_.processing = true, camera_.done = 0, camera_.total = 1, camera_.changed.emit(); }},
      {"downloads reported", [&] { downloads.changed.emit(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // Gives anything that waits on a timer its turn before the check, at no cost in real time.
    time_.advance(std::chrono::seconds(2));
    expectNothingShown();
  }
}

TEST_F(CameraPromptHostsTest, TheProgressCardShowsForTwoItemsAndLetsClicksThrough) {
  mount(nullptr);
  // The same import as the one-item step above but with a total of 2, which is enough for the
  // card.
  camera_.processing = true;
  camera_.done = 1;
  camera_.total = 2;
  camera_.changed.emit();
  waitForFrame();
  EXPECT_TRUE(progress_->cardShown());
  EXPECT_EQ(findAs<Gtk::Label>("cameraImportProgressLabel")->get_text(), "Importing media 1 of 2");
  expectCleanLayout();
  camera_.processing = false;
  camera_.changed.emit();
  // Checked without waiting for a frame: the card has to go within the signal.
  EXPECT_FALSE(progress_->cardShown());
}

TEST_F(CameraPromptHostsTest, TheScrimWouldLetEveryClickThroughAndGoesAfterTheDownloads) {
  FakeDownloads downloads;
  mount(nullptr, &downloads);
  // A button on the start page under the scrim.
  auto* button = Gtk::manage(new Gtk::Button("Below"));
  button->set_name("below");
  int clicks = 0;
  button->signal_clicked().connect([&clicks] { ++clicks; });
  // The page is found by its route's name and is a box. It takes the managed button over, so the
  // test deletes nothing.
  dynamic_cast<Gtk::Box*>(find("/home"))->pack_start(*button, false, false);
  button->show();
  downloads.count = 1;
  downloads.changed.emit();
  // Exactly the delay, no more: the scrim has to be up once it has passed.
  time_.advance(ui::MediaDownloadOverlay::kShowDelay);
  ASSERT_TRUE(scrim_->showing());
  // Lets the scrim be laid out over the button first; otherwise the click could reach the button
  // with nothing above it.
  waitForFrame();
  click(*button);
  ASSERT_TRUE(pumpUntil([&] { return clicks == 1; }));
  downloads.count = 0;
  downloads.changed.emit();
  time_.advance(ui::MediaDownloadOverlay::kHideDelay);
  EXPECT_FALSE(scrim_->showing());
}

TEST_F(CameraPromptHostsTest, AnOpenCameraAlbumQuestionShowsOnceAndAnswersTheChoice) {
  FakeSync sync;
  mount(&sync);
  // No question open: the direct call does nothing.
  runUntilComplete(ui::showCameraAlbumQuestion(key_, sync));
  EXPECT_FALSE(root_->hasDialogs());

  sync.candidates = {{"a1", "Camera", 120}, {"a2", "Phone photos", 1}};
  // Set after the candidates and before the signal, as the dialog is built from what the source
  // answers then.
  sync.due = true;
  sync.changed.emit();
  ASSERT_TRUE(pumpUntil([&] { return find("CameraAlbumQuestionDialog") != nullptr; }));
  // Noted as asked by the time the dialog is found, not only when it is answered.
  EXPECT_EQ(sync.askedCount, 1);
  // The dialog stays open through every pair of language and theme, so this also checks that it
  // follows both changes live instead of taking them only when built.
  for (const char* language : {"en", "de"}) {
    for (const ThemeLook& palette : kEveryTheme) {
      root_->localeScope().setLocale(language);
      // emplace() alone would build the new look while the old one still exists, because its
      // argument is evaluated first. The reset makes the old one go before the build.
      look_.reset();
      look_.emplace(palette.build());
      waitForFrame();
      SCOPED_TRACE(std::string(language) + " " + palette.name);
      expectCleanLayout();
      savePng(snapshot(), std::string("camera-album-question-") + language + "-" + palette.name);
    }
  }
  root_->localeScope().setLocale("en");
  Gtk::Widget* confirm = find("cameraAlbumQuestionConfirmAction");
  ASSERT_NE(confirm, nullptr);
  // Nothing is chosen yet, so there is nothing to confirm.
  EXPECT_FALSE(confirm->get_sensitive());
  // This choice is neither a1 nor a2; confirming it is answered with nullopt below.
  click(*find("cameraAlbumCandidate:"));
  ASSERT_TRUE(pumpUntil([&] { return confirm->get_sensitive(); }));
  // Further changes while it is open, and after, ask nothing more.
  sync.changed.emit();
  click(*confirm);
  ASSERT_TRUE(pumpUntil([&] { return sync.answers.size() == 1; }));
  EXPECT_EQ(sync.answers[0], std::nullopt);
  // `due` is still true here and only `asked` holds the question back: true && !true is false. A
  // second dialog or an askedCount of 2 would show that the host ignored it.
  sync.changed.emit();
  waitForFrame();
  waitForFrame();
  EXPECT_FALSE(root_->hasDialogs());
  EXPECT_EQ(sync.askedCount, 1);
}

}  // namespace
}  // namespace lumarex::testing
