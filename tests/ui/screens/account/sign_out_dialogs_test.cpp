// The sign-out question and the signed-in devices dialog in a real window,
// against the loopback service and over a real library on disk: what each
// answer sends, what the session and the album files become, and the looks.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "fakes/fake_settings.hpp"
#include "fakes/idle_sync_engine.hpp"
#include "fakes/temp_library.hpp"
#include "l10n/app_localizations.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/replies.hpp"
#include "ui/screens/account/device_session_row.hpp"
#include "ui/screens/account/device_sessions_dialog.hpp"
#include "ui/screens/account/logout_confirmation_dialog.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::testing {
namespace {

using test_service::dataReply;
using test_service::Json;

// `count` small JPEG files in a new album folder.
void writeJpegs(const std::string& folder, int count) {
  // Makes missing parents too, so a folder such as Elsewhere/Trip works at once. A folder that
  // exists already is no error; its images of the same names are overwritten.
  std::filesystem::create_directories(folder);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  // The colour is read as RGBA. The pixbuf has no alpha channel, so the last byte has no effect.
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  for (int i = 0; i < count; ++i) {
    // Names run from img-0.jpg to img-(count - 1).jpg. The counting test copies img-0.jpg by that
    // name.
    const std::string path = folder + "/img-" + std::to_string(i) + ".jpg";
    // A fatal assertion returns from this helper only, which has to be void for it. The calling
    // test is marked failed but goes on.
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
  }
  g_object_unref(pixbuf);
}

// Joins the base fixture's session, service and window to an album library on disk. Sign-outs go
// through the real albums state and leave a record in `purges`, so a test can check both what was
// asked for and what happened to the files.
class SignOutDialogsTest : public SecurityFixture {
 protected:
  void SetUp() override {
    // Runs first: the lines below dereference `auth` and `api`, which belong to the base fixture.
    SecurityFixture::SetUp();
    // The library goes or stays through the real albums state.
    AuthSessionLocalDataDelegate::Actions actions;
    // Notes the requested mode before the real purge runs. The two arguments change places on the
    // way: the delegate gets notify first, purgeLocalData takes files first.
    actions.purgeAlbums = [this](bool notify, LibraryFilePurge files) {
      purges.push_back(files);
      return library.albumsState->purgeLocalData(files, notify);
    };
    auth->setLocalDataDelegate(AuthSessionLocalDataDelegate(std::move(actions)));
    sync.emplace(library, *auth, *settings, *api);
  }
  void TearDown() override {
    // The engine was built over `auth` and `api`, so it goes before the base fixture takes its
    // parts down.
    sync.reset();
    SecurityFixture::TearDown();
  }
  // Runs the main loop until the count is there. No value means the count failed, which the tests
  // keep apart from 0.
  std::optional<std::int64_t> localOnlyCount() { return runUntilComplete(sync->engine->localOnlyMediaCount()); }

  // One album of three photos, loaded.
  std::string fillLibrary() {
    // Inside the albums folder, so a reload finds it without addLinkedFolder. The folder's name
    // becomes the album's title.
    const std::string folder = library.albumsFolder() + "/Holiday";
    writeJpegs(folder, 3);
    // The files were written behind the state's back; until it reloads, albums() does not list
    // them.
    runUntilComplete(library.albumsState->reload());
    return folder;
  }
  // Counts the regular files directly in the folder. directory_iterator throws when the folder is
  // gone, so a check through this helper also proves that the folder is still there.
  std::size_t filesIn(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.is_regular_file();
    return count;
  }

  // Puts a page in the window for the dialogs to open over, and gives it a moment to appear.
  void showBlank() {
    showPage([](ui::Route&) { return makePage("blank"); });
    pumpFor(30ms);
  }

  // A second session of the signed-in account.
  std::int64_t openOtherSession(const std::string& device) {
    // Writes the session straight into the service's data, so no request reaches the log and the
    // test's own token stays as it is. The account must exist already, since the lookup is
    // dereferenced unchecked.
    return service->state().with(
        [&](test_service::ServiceData& data) { return data.openSession(*data.accountByEmail(kEmail), device).id; });
  }

  // With `scripted` set, requests go under /script and get the answer last given to script(). The
  // log then shows /script/api/account/devices/7 where the real route shows /account/devices/7.
  ui::DeviceSessionsServices devicesServices(bool scripted = false) {
    auto endpoint = endpointOf(*service, service->caFile());
    if (scripted) {
      endpoint = ServiceEndpoint(service->origin() + "/script",
                                 TrustedTestOrigin{*originOf(service->origin()), service->caFile()});
    }
    // The client factory copies the endpoint, as it is called after this function has returned.
    // The count goes through `this`, so it uses the engine that exists when the dialog asks.
    return ui::DeviceSessionsServices{
        .auth = *auth,
        .makeOwnApiClient = [endpoint] { return std::make_unique<OwnedApiClient>(endpoint); },
        .countLocalOnlyMedia = [this] { return sync->engine->localOnlyMediaCount(); },
    };
  }

  // Clicks the named widget once it is on screen and laid out: a list that
  // just arrived moves the dialog's buttons at the next frame.
  void tap(const std::string& name) {
    Gtk::Widget* widget = wait<Gtk::Widget>(name);
    ASSERT_NE(widget, nullptr) << name;
    waitForFrame();
    // Looked up a second time because the frame may have replaced the widget, and the first
    // pointer would then dangle.
    widget = wait<Gtk::Widget>(name);
    ASSERT_NE(widget, nullptr) << name;
    click(*widget);
  }

  // Finds the session by the token in use, so it works only while signed in. Tests that sign this
  // device out must read the id before they do.
  std::int64_t currentSession() {
    return service->state().with(
        [&](test_service::ServiceData& data) { return data.sessionByToken(*auth->token())->id; });
  }
  // The device rows on screen.
  int rowCount() {
    int rows = 0;
    // A std::function rather than a plain lambda, because the visitor calls itself for the
    // children of each container.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
      if (dynamic_cast<ui::DeviceSessionRow*>(&widget) != nullptr) ++rows;
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : container->get_children()) visit(*child);
      }
    };
    // Does not wait: without the content on screen the answer is 0. Wait for a row before
    // counting.
    if (Gtk::Widget* content = find("devices-content")) visit(*content);
    return rows;
  }

  // Waits for the label. A missing one gives a text that fails the comparison and names the
  // widget: looking for '3' in "<missing logout-dialog-local-only>" finds nothing, as it should.
  std::string text(const std::string& name) {
    auto* label = wait<Gtk::Label>(name);
    return label ? std::string(label->get_text()) : std::string("<missing " + name + ">");
  }
  bool gone(const std::string& name) {
    return pumpUntil([&] { return find(name) == nullptr; });
  }
  // Counts by method alone, so a DELETE to an unexpected path is noticed as well.
  std::size_t deletes() {
    std::size_t count = 0;
    for (const auto& entry : service->log().entries()) count += entry.method == "DELETE";
    return count;
  }
  // The layout check and screenshots in every look, at 1000 and 800 wide.
  void checkBothWidths(const std::string& label) {
    checkLooks(label + "-1000");
    resize(800, 900);
    checkLooks(label + "-800");
    // Goes back to the first size, so the steps after the looks run at the width they had before.
    resize(1000, 900);
  }

  // Declared before `sync`, which is built over the library and the settings: members are
  // destroyed in reverse order.
  TempLibrary library;
  FakeSettings settings;
  // The engine's count of the media only on this device; no account syncs.
  std::optional<IdleSyncEngine> sync;
  // The file mode of each purge, in the order of the calls. Tests clear it before the step they
  // check; empty then means that no purge was asked for.
  std::vector<LibraryFilePurge> purges;
};

// --- The sign-out question. ---

struct ChoiceCase {
  // Also becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // None: the count failed.
  std::optional<std::int64_t> count;
  // What the dialog is expected to show on opening, not something the test sets: false for a count
  // of 0, true for 3 and for an unknown count.
  bool tickedAtFirst;
  // One click on the box before confirming. The expected keepLocalMedia is therefore tickedAtFirst
  // != toggle: ticked and toggled gives false, unticked and toggled gives true.
  bool toggle;
  ui::LogoutChoice answer;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

// Adds only the parameter interface, since the fixture already brings the one ::testing::Test
// base.
class LogoutChoiceTest : public SignOutDialogsTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LogoutChoiceTest, AnswersTheBoxAndTheCount) {
  const ChoiceCase& c = GetParam();
  showBlank();
  // The count is handed in directly, so neither the library nor the service has a part in these
  // cases.
  Running<std::optional<ui::LogoutChoice>> asked(ui::showLogoutConfirmationDialog(key_, c.count));
  auto* keep = wait<Gtk::CheckButton>("logout-keep-media");
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(keep->get_active(), c.tickedAtFirst);
  // The case with count 0 checks that a label is absent, and find() does not wait. The pause lets
  // a label that wrongly comes late show up first.
  pumpFor(30ms);
  if (!c.count) {
    EXPECT_EQ(text("logout-dialog-local-only"), lookupAppLocalizations("en").logoutDialogLocalOnlyUnknownBody());
  } else if (*c.count > 0) {
    // Looks for the number alone, so the sentence around it may be reworded.
    EXPECT_NE(text("logout-dialog-local-only").find(std::to_string(*c.count)), std::string::npos);
  } else {
    EXPECT_EQ(find("logout-dialog-local-only"), nullptr);
  }
  if (c.toggle) {
    click(*keep);
    // Confirming before the click has taken effect would answer with the old state of the box.
    ASSERT_TRUE(pumpUntil([&] { return keep->get_active() != c.tickedAtFirst; }));
  }
  tap("logout-confirm");
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_EQ(asked.value(), std::optional(c.answer));
}

// The last argument names each case after its `name` field, as in
// Counts/LogoutChoiceTest.AnswersTheBoxAndTheCount/ThreeKept, where an index would stand
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    Counts, LogoutChoiceTest,
    ::testing::Values(
        ChoiceCase{"NothingOnlyHere", 0, false, false, {.keepLocalMedia = false, .localOnlyMedia = false}},
        ChoiceCase{"NothingOnlyHereTicked", 0, false, true, {.keepLocalMedia = true, .localOnlyMedia = false}},
        ChoiceCase{"ThreeKept", 3, true, false, {.keepLocalMedia = true, .localOnlyMedia = true}},
        ChoiceCase{"ThreeCleared", 3, true, true, {.keepLocalMedia = false, .localOnlyMedia = true}},
        // A count that failed is no "nothing at risk": warned and ticked.
        ChoiceCase{"UnknownKept", std::nullopt, true, false, {.keepLocalMedia = true, .localOnlyMedia = true}},
        ChoiceCase{"UnknownCleared", std::nullopt, true, true, {.keepLocalMedia = false, .localOnlyMedia = true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignOutDialogsTest, DismissingAnswersNoneAndSignsNothingOut) {
  signIn();
  showBlank();
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Escape" : "cancel");
    Running<std::optional<ui::LogoutChoice>> asked(ui::showLogoutConfirmationDialog(key_, 3));
    // The dialog must be on screen before Escape is sent, or the key would go to the page below
    // it.
    ASSERT_NE(wait<Gtk::Widget>("logout-keep-media"), nullptr);
    if (byKey) {
      key(GDK_KEY_Escape);
    } else {
      tap("logout-cancel");
    }
    ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
    EXPECT_EQ(asked.value(), std::nullopt);
  }
  EXPECT_TRUE(auth->isAuthenticated());
  // Checks the whole log, so a request of any kind fails here. This relies on signIn leaving no
  // entries of its own.
  EXPECT_TRUE(service->log().entries().empty());
}

TEST_F(SignOutDialogsTest, QuestionLooks) {
  showBlank();
  // Stays unanswered: the dialog is open for all the pictures and still pending when the test
  // ends.
  Running<std::optional<ui::LogoutChoice>> asked(ui::showLogoutConfirmationDialog(key_, 3));
  ASSERT_NE(wait<Gtk::Widget>("LogoutConfirmationDialog"), nullptr);
  checkBothWidths("logout-question");
  // A low window scrolls the content rather than cutting it.
  resize(800, 420);
  expectCleanLayout();
  savePng(snapshot(), "logout-question-low");
}

TEST_F(SignOutDialogsTest, UnknownCountLooks) {
  showBlank();
  Running<std::optional<ui::LogoutChoice>> asked(ui::showLogoutConfirmationDialog(key_, std::nullopt));
  ASSERT_NE(wait<Gtk::Widget>("LogoutConfirmationDialog"), nullptr);
  checkBothWidths("logout-question-unknown");
}

TEST_F(SignOutDialogsTest, CountsTheLibraryFromDisk) {
  // An empty library is a known 0, not an unknown count.
  EXPECT_EQ(localOnlyCount(), 0);
  const std::string folder = fillLibrary();
  EXPECT_EQ(localOnlyCount(), 3);
  // Files added to an album since its last listing count too.
  for (const char* name : {"late-0.jpg", "late-1.jpg"})
    std::filesystem::copy_file(folder + "/img-0.jpg", folder + "/" + name);
  // 3 + 2 = 5 with no reload in between, so the count cannot rest on the album list loaded
  // earlier.
  EXPECT_EQ(localOnlyCount(), 5);
}

// An album folder that is there but cannot be listed: the count is unknown,
// never 0, so the question warns and keeps the files.
TEST_F(SignOutDialogsTest, AnUnreadableAlbumFolderGivesAnUnknownCount) {
  const std::string folder = fillLibrary();
  std::filesystem::permissions(folder, std::filesystem::perms::none);
  const std::optional<std::int64_t> count = localOnlyCount();
  // Restored before the skip and the check, either of which may leave the test; the temporary
  // library needs the rights back to be removed.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  if (::geteuid() == 0) GTEST_SKIP() << "root lists any folder";
  EXPECT_EQ(count, std::nullopt);
}

// --- The devices dialog. ---

TEST_F(SignOutDialogsTest, ListsDevicesAndSignsAnotherOut) {
  signIn();
  // Opened before the dialog, which fetches its list when it is shown.
  const std::int64_t other = openOtherSession("Old laptop");
  showBlank();
  RunningFlow shown(ui::DeviceSessionsDialog::show(key_, devicesServices()));
  const std::string otherRow = "device-" + std::to_string(other);
  ASSERT_NE(wait<Gtk::Widget>(otherRow), nullptr);
  EXPECT_EQ(text(otherRow + "-name"), "Old laptop");
  // rfind from position 0 can match only at the start, so this is a prefix test. The time after
  // the prefix is left unchecked.
  EXPECT_EQ(text(otherRow + "-detail").rfind("Last used ", 0), 0u);
  checkBothWidths("devices-two");

  // Drops the request that first filled the list, so the GET counted below can only come from
  // after the sign-out.
  service->log().clear();
  tap(otherRow + "-sign-out");
  // Signed out there, listed again here; this device stays signed in.
  ASSERT_TRUE(gone(otherRow));
  EXPECT_EQ(service->log().count("DELETE /account/devices/" + std::to_string(other)), 1u);
  EXPECT_GE(service->log().count("GET /account/devices"), 1u);
  EXPECT_TRUE(auth->isAuthenticated());
  EXPECT_EQ(find("devices-empty"), nullptr);
  tap("devices-close");
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
}

TEST_F(SignOutDialogsTest, OnlyThisDeviceIsOneRow) {
  signIn();
  showBlank();
  RunningFlow shown(ui::DeviceSessionsDialog::show(key_, devicesServices()));
  // Once this button is there the list has arrived, and rowCount() has something to count.
  ASSERT_NE(wait<Gtk::Widget>("device-" + std::to_string(currentSession()) + "-sign-out"), nullptr);
  EXPECT_EQ(rowCount(), 1);
  EXPECT_EQ(find("devices-empty"), nullptr);
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
}

TEST_F(SignOutDialogsTest, CancellingForThisDeviceSendsNothing) {
  signIn();
  fillLibrary();
  showBlank();
  RunningFlow shown(ui::DeviceSessionsDialog::show(key_, devicesServices()));
  const std::int64_t current = currentSession();
  const std::string row = "device-" + std::to_string(current);
  ASSERT_NE(wait<Gtk::Widget>(row + "-sign-out"), nullptr);
  // The current session shows a label of its own in place of a last-used time.
  EXPECT_EQ(text(row + "-detail"), lookupAppLocalizations("en").devicesCurrentLabel());
  service->log().clear();
  tap(row + "-sign-out");
  // Asked with the library's three photos.
  EXPECT_NE(text("logout-dialog-local-only").find('3'), std::string::npos);
  tap("logout-cancel");
  ASSERT_TRUE(gone("LogoutConfirmationDialog"));
  // Gives a DELETE sent by mistake time to reach the service before none are counted.
  pumpFor(100ms);
  EXPECT_EQ(deletes(), 0u);
  EXPECT_TRUE(auth->isAuthenticated());
  ASSERT_NE(wait<Gtk::Widget>(row + "-sign-out"), nullptr);
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
}

TEST_F(SignOutDialogsTest, SigningThisDeviceOutKeepsTheLibraryWhenAsked) {
  signIn();
  const std::string folder = fillLibrary();
  showBlank();
  RunningFlow shown(ui::DeviceSessionsDialog::show(key_, devicesServices()));
  const std::int64_t current = currentSession();
  const std::string row = "device-" + std::to_string(current);
  service->log().clear();
  tap(row + "-sign-out");
  auto* keep = wait<Gtk::CheckButton>("logout-keep-media");
  ASSERT_NE(keep, nullptr);
  // Ticked without a click, because the three photos exist only on this device.
  EXPECT_TRUE(keep->get_active());
  tap("logout-confirm");
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }, 5000ms));
  EXPECT_EQ(find("DeviceSessionsDialog"), nullptr);
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_EQ(service->log().count("DELETE /account/devices/" + std::to_string(current)), 1u);
  EXPECT_TRUE(auth->libraryRetainedForUserId());
  // The user ended this session, so no address is kept for a notice. The test where another row
  // ends the session expects the opposite.
  EXPECT_FALSE(auth->sessionEndedByServerEmail());
  EXPECT_EQ(filesIn(folder), 3u);
}

// A folder linked from outside the albums folder: signing out without the
// library unlinks it and leaves its files, as the question says first.
TEST_F(SignOutDialogsTest, SigningOutWithoutTheLibraryUnlinksOutsideFoldersAsItSays) {
  signIn();
  fillLibrary();
  const std::string outside = library.home + "/Elsewhere/Trip";
  writeJpegs(outside, 2);
  runUntilComplete(library.albumsState->addLinkedFolder(outside));
  // Sorted, so the comparisons do not depend on the order in which the state lists the albums.
  auto titles = [this] {
    std::vector<std::string> found;
    for (const auto& album : library.albumsState->albums()) found.push_back(album.title);
    std::sort(found.begin(), found.end());
    return found;
  };
  ASSERT_EQ(titles(), (std::vector<std::string>{"Holiday", "Trip"}));
  // Only what the sign-out asks for should be left in the record.
  purges.clear();
  showBlank();
  RunningFlow shown(ui::DeviceSessionsDialog::show(key_, devicesServices()));
  tap("device-" + std::to_string(currentSession()) + "-sign-out");
  auto* keep = wait<Gtk::CheckButton>("logout-keep-media");
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(text("logout-dialog-unlinked-note"), lookupAppLocalizations("en").logoutDialogUnlinkedFoldersNote());
  ASSERT_TRUE(keep->get_active()) << "media exist only here";
  tap("logout-keep-media");
  ASSERT_TRUE(pumpUntil([&] { return !keep->get_active(); }));
  tap("logout-confirm");
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }, 5000ms));
  EXPECT_FALSE(auth->isAuthenticated());
  // One purge, and with the owned mode: a second call or another mode would fail here.
  EXPECT_EQ(purges, std::vector<LibraryFilePurge>{LibraryFilePurge::owned});
  // Looks at the disk afresh. Holiday returns because its folder lies in the albums folder; Trip
  // was known through its link alone and stays away.
  runUntilComplete(library.albumsState->reload());
  EXPECT_EQ(titles(), std::vector<std::string>{"Holiday"}) << "the folder in the albums folder is found again";
  EXPECT_EQ(filesIn(outside), 2u);
}

TEST_F(SignOutDialogsTest, AnotherRowEndingThisSessionKeepsTheLibrary) {
  signIn();
  const std::string folder = fillLibrary();
  showBlank();
  // The list is old: the row of this session reads as another device.
  Json list = Json::array();
  // Has no lastUsedAt, so its detail reads as never used; the second row has a time. Neither is
  // marked as current, so signing one out does not bring up the question.
  list.push_back(Json{{"id", 41}, {"name", "Desk"}, {"current", false}});
  list.push_back(Json{{"id", 42}, {"name", "Tablet"}, {"current", false}, {"lastUsedAt", "2026-01-05T10:00:00Z"}});
  script(dataReply(list));
  RunningFlow shown(ui::DeviceSessionsDialog::show(key_, devicesServices(true)));
  ASSERT_NE(wait<Gtk::Widget>("device-41-sign-out"), nullptr);
  EXPECT_EQ(text("device-41-detail"), lookupAppLocalizations("en").devicesNeverUsed());
  // Only the month is compared: 10:00 UTC on 5 January falls in January in every time zone.
  EXPECT_NE(text("device-42-detail").find("Jan"), std::string::npos);

  // Set after the list has arrived and before the click, so it answers the sign-out. Its flag is
  // how the dialog learns that its own session is the one that ended.
  script(dataReply(Json{{"signedOutCurrentDevice", true}}));
  purges.clear();
  tap("device-41-sign-out");
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }, 5000ms));
  // Nobody asked; the session ended as when the service ends it: the
  // notice's address is kept, the library stays, nothing is deleted.
  EXPECT_EQ(find("LogoutConfirmationDialog"), nullptr);
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_EQ(auth->sessionEndedByServerEmail(), std::optional<std::string>(kEmail));
  EXPECT_TRUE(auth->libraryRetainedForUserId());
  EXPECT_TRUE(auth->libraryLeftBySessionEnd());
  // Stricter than finding the files in place: the delegate was not called with any mode.
  EXPECT_TRUE(purges.empty());
  EXPECT_EQ(filesIn(folder), 3u);
  EXPECT_EQ(library.albumsState->albums().size(), 1u);
}

TEST_F(SignOutDialogsTest, FailuresShowOnlyBeforeAList) {
  signIn();
  showBlank();
  script(test_service::errorReply(500, "Server Error"));
  RunningFlow shown(ui::DeviceSessionsDialog::show(key_, devicesServices(true)));
  EXPECT_EQ(text("devices-failure"), lookupAppLocalizations("en").authGenericError());
  checkLooks("devices-failure");
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));

  // With a list on screen a failed sign-out only gives the row back.
  script(dataReply(Json::array({Json{{"id", 7}, {"name", "Tablet"}}})));
  RunningFlow again(ui::DeviceSessionsDialog::show(key_, devicesServices(true)));
  ASSERT_NE(wait<Gtk::Widget>("device-7-sign-out"), nullptr);
  // Set only once the list is on screen; earlier, the request for the list would have got the
  // error.
  script(test_service::errorReply(500, "Server Error"));
  tap("device-7-sign-out");
  // Waits for the request itself. Without this the next check could be met by the button that was
  // there before the click.
  ASSERT_TRUE(pumpUntil([&] { return service->log().count("DELETE /script/api/account/devices/7") == 1; }));
  ASSERT_NE(wait<Gtk::Widget>("device-7-sign-out"), nullptr);
  EXPECT_EQ(find("devices-failure"), nullptr);
  EXPECT_TRUE(auth->isAuthenticated());
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return again.done(); }));
}

TEST_F(SignOutDialogsTest, WithoutATokenNothingIsSent) {
  showBlank();
  RunningFlow shown(ui::DeviceSessionsDialog::show(key_, devicesServices()));
  ASSERT_NE(wait<Gtk::Widget>("devices-loading"), nullptr);
  pumpFor(150ms);
  // Still loading after 150 ms: a missing token shows neither a failure nor a list.
  EXPECT_NE(find("devices-loading"), nullptr);
  EXPECT_TRUE(service->log().entries().empty());
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
}

}  // namespace
}  // namespace lumarex::testing
