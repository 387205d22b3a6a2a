// The profile dialog in a real window against the loopback service: which
// calls a Save sends and in what order, the photo picked from real files
// (a JPEG, a HEIF, a file too large to read, bytes that are no picture),
// the removal of the stored photo, the name that must not be blank, and a
// Save that fails half-way.
#include "ui/screens/account/edit_profile_dialog.hpp"

#include <gtkmm/label.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <vips/vips8>

#include "l10n/app_localizations.hpp"
#include "service/fault_table.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/support/shown_file_chooser.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::testing {
namespace {

using test_service::InjectedFault;

const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

// A JPEG of one colour, red enough to tell from the avatar's tint.
std::string jpegOf(int width, int height) {
  // The black image has three bands of zeros; adding one constant per band makes every pixel 200,
  // 40, 40. The addition yields floating-point samples, so the image is cast back to 8 bits before
  // it is encoded.
  vips::VImage image =
      (vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + std::vector<double>{200, 40, 40})
          .cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t size = 0;
  // The encoder allocates the buffer and hands it over, so the bytes are copied into the string
  // before g_free releases it.
  image.write_to_buffer(".jpg", &buffer, &size);
  std::string bytes(static_cast<const char*>(buffer), size);
  g_free(buffer);
  return bytes;
}

// An ISO box header naming the "heic" brand, and nothing a decoder could use.
std::string heifBytes() {
  // The length is given because the text holds zero bytes; without it the string would end before
  // its first character. The count is 4 size bytes, "ftyp", "heic", 4 zero bytes, "mif1" and
  // "heic", which makes 24, the 0x18 in the size field. The literal is split after \x18 because
  // the "f" of "ftyp" is a hex digit and would be read into the escape.
  std::string bytes(
      "\0\0\0\x18"
      "ftypheic\0\0\0\0mif1heic",
      24);
  bytes += std::string(64, '\x01');
  return bytes;
}

// Drives the dialog as a user would: a test signs in, calls open(), then pick(), setName() and
// save(), and checks the end with closedWith(). What was sent is read from the service's log, and
// what was kept from the service's state.
class EditProfileDialogTest : public SecurityFixture {
 protected:
  // The user as the service keeps it, after the sign-in.
  void givePhoto() {
    // The upload goes straight through the auth object, not the dialog. Clearing the log
    // afterwards keeps this call out of what calls() reports.
    runUntilComplete(auth->uploadAvatar(jpegOf(64, 64), "avatar.jpg"));
    ASSERT_TRUE(auth->avatarUrl());
    service->log().clear();
  }

  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Opens the dialog; each pick answers the next queued path (none once
  // the queue is empty, as a cancelled picker does). Without `fakePicker`
  // the desktop's own file dialog opens.
  void open(bool fakePicker = true) {
    showPage([](ui::Route&) { return makePage("page"); });
    // The avatar builder is handed over here, so a test that wants its own sets avatarBuilder
    // before open().
    ui::EditProfileServices services{.key = key_, .auth = *auth, .lock = lock.get(), .avatar = avatarBuilder};
    if (fakePicker)
      services.pickPhotoFile = [this]() -> Task<std::optional<std::filesystem::path>> {
        // Taken while the picker runs, so a test can check afterwards that the app lock was
        // expecting the user to be away at that moment.
        awayWhilePicking.push_back(lock->expectingCount());
        std::optional<std::filesystem::path> next;
        if (!picks.empty()) {
          next = picks.front();
          picks.pop_front();
        }
        co_return next;
      };
    // The dialog runs on while the test pumps events; its answer is kept in `result` and polled
    // through done(). A second open() in the same test replaces the earlier run.
    result = std::make_unique<Running<std::optional<bool>>>(ui::showEditProfileDialog(services));
    ASSERT_NE(wait<Gtk::Widget>("EditProfileDialog"), nullptr);
  }

  // Queues the path before the click, so the picker finds it. Waiting needs both conditions: the
  // button is still enabled before the click has been handled, so idle() alone could end the wait
  // too early, while the empty queue shows only that the picker answered, not that the file has
  // been dealt with.
  void pick(const std::filesystem::path& path) {
    picks.push_back(path);
    clickNamed("edit-profile-choose");
    ASSERT_TRUE(pumpUntil([&] { return picks.empty() && idle(); }, 5000ms));
  }
  bool idle() { return findAs<Gtk::Widget>("edit-profile-choose")->get_sensitive(); }

  void setName(const std::string& text) {
    Gtk::Entry* name = entry("edit-profile-name");
    // Emptied first, so the typed text replaces the stored name. The dialog therefore passes
    // through a blank name and the partly typed ones on the way.
    name->set_text("");
    type(*name, text);
  }

  // Asks for a mapped widget because one that is hidden can still be found by name. A widget that
  // does not exist counts as not shown.
  bool shown(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->get_mapped();
  }
  std::string text(const std::string& name) { return findAs<Gtk::Label>(name)->get_text(); }
  bool saveEnabled() { return find("edit-profile-save")->get_sensitive(); }

  // Saves and waits until the dialog closed or shows an error.
  void save() {
    clickNamed("edit-profile-save");
    // An error still showing from an earlier try satisfies this at once, so a successful save is
    // confirmed with closedWith(), which pumps again.
    ASSERT_TRUE(pumpUntil([&] { return result->done() || shown("edit-profile-error"); }, 5000ms));
  }
  bool closedWith(std::optional<bool> expected) {
    // The order matters: the value is read only once the run is done, and only then must the
    // dialog be gone from the window.
    return pumpUntil([&] { return result->done(); }) && result->value() == expected &&
           find("EditProfileDialog") == nullptr;
  }

  // The calls the service saw, in order.
  std::vector<std::string> calls() {
    // Tests compare the whole list, so a test that causes traffic of its own clears the log before
    // the part it wants to check.
    std::vector<std::string> out;
    for (const auto& request : service->log().entries()) out.push_back(request.call());
    return out;
  }
  std::optional<test_service::Avatar> storedPhoto() {
    // The lambda returns the avatar by value, so a photo fetched earlier stays as it was when the
    // service's copy changes.
    return service->state().with([](test_service::ServiceData& data) { return data.accountByEmail(kEmail)->avatar; });
  }
  std::string storedName() {
    return service->state().with([](test_service::ServiceData& data) { return data.accountByEmail(kEmail)->name; });
  }

  ui::ProfileAvatarBuilder avatarBuilder;
  std::deque<std::filesystem::path> picks;
  // One entry for each time the fake picker was opened: the lock's expecting count at that moment.
  std::vector<int> awayWhilePicking;
  std::unique_ptr<Running<std::optional<bool>>> result;
};

TEST_F(EditProfileDialogTest, ANameChangeSendsOnlyThePatchWithTheNameTrimmed) {
  signIn();
  open();
  EXPECT_EQ(entry("edit-profile-name")->get_text(), auth->user()->name);
  EXPECT_TRUE(shown("edit-profile-avatar"));
  EXPECT_FALSE(shown("edit-profile-remove"));
  EXPECT_EQ(text("edit-profile-photo-hint"), en().editProfilePhotoHint());
  checkLooks("edit-profile-open");

  setName("  Ana Lima  ");
  save();
  ASSERT_TRUE(closedWith(true));
  EXPECT_EQ(calls(), std::vector<std::string>{"PATCH /auth/me"});
  EXPECT_EQ(storedName(), "Ana Lima");
  EXPECT_EQ(auth->user()->name, "Ana Lima");
}

TEST_F(EditProfileDialogTest, APhotoAndANameSendThePatchFirstThenTheUpload) {
  signIn();
  open();
  pick(file("face.jpg", jpegOf(900, 600)));
  // One pick, made while exactly one expected absence was registered with the lock.
  EXPECT_EQ(awayWhilePicking, std::vector<int>{1});
  EXPECT_TRUE(shown("edit-profile-pending-photo"));
  EXPECT_FALSE(shown("edit-profile-generic-photo"));
  EXPECT_TRUE(shown("edit-profile-remove"));
  // The centre of the preview shows the photo's red.
  const Color centre = pixel(snapshot(find("edit-profile-pending-photo")), 40, 40);
  // The photo is 200, 40, 40, so the limits of 150 and 90 leave room for JPEG loss and scaling and
  // still rule out another colour. The point 40, 40 is the middle of a circle with the avatar's
  // radius of 40.
  EXPECT_GT(centre.red(), 150) << centre.red();
  EXPECT_LT(centre.green(), 90) << centre.green();
  setName("Ana Lima");
  save();
  ASSERT_TRUE(closedWith(true));
  EXPECT_EQ(calls(), (std::vector<std::string>{"PATCH /auth/me", "POST /auth/me/avatar"}));
  const auto photo = storedPhoto();
  ASSERT_TRUE(photo);
  // The picked file was face.jpg at 900 by 600, so the fixed name and the 512 square show that a
  // prepared picture is uploaded and not the file itself.
  EXPECT_EQ(photo->fileName, "avatar.jpg");
  const vips::VImage stored = vips::VImage::new_from_buffer(photo->bytes.data(), photo->bytes.size(), "");
  EXPECT_EQ(stored.width(), 512);
  EXPECT_EQ(stored.height(), 512);
  EXPECT_EQ(auth->avatarUrl(), auth->user()->avatarUrl);
  // Needed beside the comparison above, which would also hold if both addresses were empty.
  EXPECT_TRUE(auth->avatarUrl());
}

TEST_F(EditProfileDialogTest, TheAvatarFollowsTheTypedNameAndLosesThePhotoOnRemoval) {
  signIn();
  givePhoto();
  using Shown = std::pair<std::optional<std::string>, std::optional<std::string>>;
  std::vector<Shown> built;
  avatarBuilder = [&built](const std::optional<std::string>& name, const std::optional<std::string>& address,
                           double radius) -> Gtk::Widget* {
    EXPECT_EQ(radius, 40.0);
    built.emplace_back(name, address);
    // A managed widget belongs to the container it is put in, so the builder may return a bare
    // pointer.
    auto* label = Gtk::manage(new Gtk::Label(name.value_or("")));
    label->set_name("fake-avatar");
    return label;
  };
  const std::optional<std::string> address = auth->avatarUrl();
  open();
  // Opening builds the avatar exactly once, from the stored name and address.
  ASSERT_EQ(built, (std::vector<Shown>{{auth->user()->name, address}}));
  EXPECT_TRUE(shown("fake-avatar"));

  setName("  Bea  Costa ");
  // Only the ends are trimmed; the two spaces inside the name stay. The last entry is checked
  // because typing can build the avatar several times.
  EXPECT_EQ(built.back(), (Shown{"Bea  Costa", address}));
  const auto typed = built.size();
  clickNamed("edit-profile-remove");
  // The removal must cause exactly one more build, counted from the size after typing.
  ASSERT_TRUE(pumpUntil([&] { return built.size() == typed + 1; }));
  EXPECT_EQ(built.back(), (Shown{"Bea  Costa", std::nullopt}));
  // Beneath a chosen photo the avatar never shows the stored one.
  pick(file("face.jpg", jpegOf(64, 64)));
  EXPECT_EQ(built.back().second, std::nullopt);
  EXPECT_TRUE(shown("fake-avatar"));
  pick(file("photo.heic", heifBytes()));
  EXPECT_FALSE(shown("fake-avatar"));
}

TEST_F(EditProfileDialogTest, NothingChangedClosesWithoutACall) {
  signIn();
  open();
  // Removing a chosen photo when the account has none leaves nothing to do.
  pick(file("face.jpg", jpegOf(40, 40)));
  clickNamed("edit-profile-remove");
  ASSERT_TRUE(pumpUntil([&] { return !shown("edit-profile-pending-photo"); }));
  EXPECT_FALSE(shown("edit-profile-remove"));
  // The spaces fall away in trimming, so the name equals the stored one and does not count as a
  // change.
  setName(std::string("  ") + auth->user()->name + " ");
  save();
  // The empty result tells the caller that nothing was saved, unlike the true of a real save.
  ASSERT_TRUE(closedWith(std::nullopt));
  EXPECT_TRUE(calls().empty());
}

TEST_F(EditProfileDialogTest, ChoosingAfterRemoveCancelsTheRemovalAndRemoveAfterChoosingDeletes) {
  signIn();
  givePhoto();
  const auto before = storedPhoto();

  open();
  EXPECT_TRUE(shown("edit-profile-remove"));
  clickNamed("edit-profile-remove");
  ASSERT_TRUE(pumpUntil([&] { return !shown("edit-profile-remove"); }));
  pick(file("face.jpg", jpegOf(300, 300)));
  save();
  ASSERT_TRUE(closedWith(true));
  EXPECT_EQ(calls(), std::vector<std::string>{"POST /auth/me/avatar"});
  ASSERT_TRUE(storedPhoto());
  // The revision moves by one: the new photo replaces the old one in a single upload, with no
  // DELETE before it.
  EXPECT_EQ(storedPhoto()->revision, before->revision + 1);

  service->log().clear();
  open();
  pick(file("other.jpg", jpegOf(300, 300)));
  // Drops the chosen photo and marks the stored one for removal in one click, so the save sends a
  // DELETE and no upload.
  clickNamed("edit-profile-remove");
  save();
  ASSERT_TRUE(closedWith(true));
  EXPECT_EQ(calls(), std::vector<std::string>{"DELETE /auth/me/avatar"});
  EXPECT_FALSE(storedPhoto());
  EXPECT_FALSE(auth->avatarUrl());
}

TEST_F(EditProfileDialogTest, AHeifShowsTheGenericIconAndIsUploadedAsPicked) {
  signIn();
  open();
  const std::string heif = heifBytes();
  pick(file("photo.heic", heif));
  EXPECT_TRUE(shown("edit-profile-generic-photo"));
  EXPECT_FALSE(shown("edit-profile-pending-photo"));
  EXPECT_FALSE(shown("edit-profile-avatar"));
  EXPECT_EQ(text("edit-profile-photo-hint"), en().editProfilePhotoConvertOnSave());
  checkLooks("edit-profile-heif");
  save();
  ASSERT_TRUE(closedWith(true));
  EXPECT_EQ(calls(), std::vector<std::string>{"POST /auth/me/avatar"});
  ASSERT_TRUE(storedPhoto());
  EXPECT_EQ(storedPhoto()->fileName, "avatar.heic");
  // These bytes cannot be decoded, so finding them unchanged at the service shows they were passed
  // on without conversion.
  EXPECT_EQ(storedPhoto()->bytes, heif);
}

TEST_F(EditProfileDialogTest, ANameOfOnlySpacesDisablesSave) {
  signIn();
  open();
  EXPECT_FALSE(shown("edit-profile-name-error"));
  setName("   ");
  ASSERT_TRUE(pumpUntil([&] { return shown("edit-profile-name-error"); }));
  EXPECT_EQ(text("edit-profile-name-error"), en().editProfileNameRequired());
  EXPECT_FALSE(saveEnabled());
  checkLooks("edit-profile-blank-name");
  // Enter in the field does not save either.
  entry("edit-profile-name")->grab_focus();
  key(GDK_KEY_Return);
  // Nothing can be waited for when nothing should happen, so a wrongly started save gets 200 ms to
  // show itself.
  pumpFor(200ms);
  EXPECT_FALSE(result->done());
  EXPECT_TRUE(calls().empty());
  setName("Ana");
  ASSERT_TRUE(pumpUntil([&] { return saveEnabled(); }));
  EXPECT_FALSE(shown("edit-profile-name-error"));
}

TEST_F(EditProfileDialogTest, AnUploadFailingAfterTheNameWasSavedLeavesOnlyThePhotoForTheNextSave) {
  signIn();
  open();
  pick(file("face.jpg", jpegOf(200, 200)));
  setName("Ana Lima");
  // Only the first upload fails; the PATCH before it is untouched and succeeds.
  const int fault = service->faults().add(InjectedFault::failWith("POST", "/auth/me/avatar", 500).forCalls(1));
  save();
  ASSERT_TRUE(shown("edit-profile-error"));
  // The text comes from the service's answer; the dialog's own message is for failures that carry
  // none, as in the next test.
  EXPECT_EQ(text("edit-profile-error"), "Injected failure.");
  EXPECT_FALSE(result->done());
  EXPECT_EQ(calls(), (std::vector<std::string>{"PATCH /auth/me", "POST /auth/me/avatar"}));
  // The name is already taken over although the save as a whole failed. That is why the next save
  // finds no name change and sends only the upload.
  EXPECT_EQ(auth->user()->name, "Ana Lima");
  EXPECT_TRUE(saveEnabled());
  checkLooks("edit-profile-failed");

  service->faults().remove(fault);
  service->log().clear();
  save();
  ASSERT_TRUE(closedWith(true));
  EXPECT_EQ(calls(), std::vector<std::string>{"POST /auth/me/avatar"});
  EXPECT_TRUE(storedPhoto());
}

TEST_F(EditProfileDialogTest, AnAnswerWithoutAStatusShowsTheGenericFailure) {
  signIn();
  open();
  setName("Ana Lima");
  // Every try: a connection that dies unanswered may be tried once more
  // below the client.
  service->faults().add(InjectedFault::of(test_service::FaultKind::drop, "PATCH", "/auth/me"));
  save();
  ASSERT_TRUE(shown("edit-profile-error")) << ::testing::PrintToString(calls());
  EXPECT_EQ(text("edit-profile-error"), en().editProfileFailedMessage());
}

struct UnusablePick {
  // Names the case in printed parameters and, with its other characters replaced, in the test's
  // name.
  const char* label;
  // Makes the file in `dir`; the photo chosen before must survive it.
  std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
};

// GoogleTest finds this overload through the parameter's namespace and prints the label instead of
// the object's raw bytes.
void PrintTo(const UnusablePick& pick, std::ostream* out) {
  *out << pick.label;
}

class UnusablePickTest : public EditProfileDialogTest, public ::testing::WithParamInterface<UnusablePick> {};

TEST_P(UnusablePickTest, IsRefusedAsUnreadableAndKeepsThePhotoChosenBefore) {
  signIn();
  open();
  pick(file("face.jpg", jpegOf(100, 100)));
  ASSERT_TRUE(shown("edit-profile-pending-photo"));

  // The file is made here because the parameters are created when the tests are registered, before
  // the fixture has a directory.
  pick(GetParam().make(dir));
  ASSERT_TRUE(pumpUntil([&] { return shown("edit-profile-error"); }));
  EXPECT_EQ(text("edit-profile-error"), en().editProfilePhotoUnreadableMessage());
  EXPECT_TRUE(shown("edit-profile-pending-photo"));
  EXPECT_TRUE(idle());

  // The next pick clears the error.
  pick(file("again.jpg", jpegOf(100, 100)));
  EXPECT_FALSE(shown("edit-profile-error"));
  EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Picks, UnusablePickTest,
                         ::testing::Values(UnusablePick{"not a picture",
                                                        [](const std::filesystem::path& dir) {
                                                          const auto path = dir / "notes.txt";
                                                          std::ofstream(path) << "shopping list";
                                                          return path;
                                                        }},
                                           // A real JPEG padded past the limit: it would decode if it were read.
                                           UnusablePick{"a photo past 50 MB",
                                                        [](const std::filesystem::path& dir) {
                                                          const auto path = dir / "huge.jpg";
                                                          // The temporary stream closes the file at the end of
                                                          // this statement, before it is resized.
                                                          std::ofstream(path, std::ios::binary) << jpegOf(64, 64);
                                                          // Extends the file with zeros to 52,428,801 bytes,
                                                          // one more than 50 MB, so it tests the edge of the
                                                          // limit.
                                                          std::filesystem::resize_file(path, 50ull * 1024 * 1024 + 1);
                                                          return path;
                                                        }},
                                           UnusablePick{"a FIFO",
                                                        [](const std::filesystem::path& dir) {
                                                          // Opening a FIFO for reading blocks until something
                                                          // opens it for writing, and nothing does here. A
                                                          // dialog that simply opened the path would hang
                                                          // instead of showing the error.
                                                          const auto path = dir / "pipe.jpg";
                                                          ::mkfifo(path.c_str(), 0600);
                                                          return path;
                                                        }},
                                           UnusablePick{
                                               "a file that went away",
                                               [](const std::filesystem::path& dir) { return dir / "gone.jpg"; }}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "a photo
                           // past 50 MB" becomes "a_photo_past_50_MB". The labels must stay
                           // distinct after that. The cast is needed because isalnum is undefined
                           // for negative char values.
                           std::string name;
                           for (const char c : std::string(info.param.label))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(EditProfileDialogTest, TheDesktopFileDialogOpensAwayFromTheAppAndItsFileBecomesThePhoto) {
  signIn();
  const auto photo = file("face.jpg", jpegOf(120, 80));
  open(/*fakePicker=*/false);
  clickNamed("edit-profile-choose");
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = shownFileChooser()) != nullptr; }));
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(lock->expectingCount(), 1) << "the file dialog opened outside the app lock's away time";
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), en().editProfileChoosePhotoAction().c_str());
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
  gtk_file_chooser_set_current_folder(chooser, dir.c_str());
  gtk_file_chooser_select_filename(chooser, photo.c_str());
  // The chooser loads its folder in the background, so the selection may take effect only later.
  // Accepting before it reports the file could return no file at all.
  ASSERT_TRUE(pumpUntil([&] {
    // The chooser returns a newly allocated string, freed on each round of the wait.
    char* selected = gtk_file_chooser_get_filename(chooser);
    const bool done = selected != nullptr && photo == selected;
    g_free(selected);
    return done;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pumpUntil([&] { return shown("edit-profile-pending-photo") && idle(); }, 5000ms));
  // The expected absence must end with the dialog, or the lock would go on treating the user as
  // away on purpose.
  EXPECT_EQ(lock->expectingCount(), 0);
  EXPECT_FALSE(lock->locked());
}

TEST_F(EditProfileDialogTest, CancelAndDismissReturnNothingAndSendNothing) {
  signIn();
  open();
  setName("Someone Else");
  clickNamed("edit-profile-cancel");
  ASSERT_TRUE(closedWith(std::nullopt));

  open();
  setName("Someone Else");
  key(GDK_KEY_Escape);
  ASSERT_TRUE(closedWith(std::nullopt));
  // The log is not cleared between the two rounds, so this covers both Cancel and Escape.
  EXPECT_TRUE(calls().empty());
  EXPECT_NE(auth->user()->name, "Someone Else");
}

}  // namespace
}  // namespace lumarex::testing
