// The own storage's settings section in a real window: its three forms, the
// insecure-address warning, the locked-keyring note, a device-held save
// typed in and answered through the new-location question, and how the
// section looks in both languages, light and midnight.
#include "ui/features/settings/own_storage_settings_section.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/folder_device_storage.hpp"
#include "fakes/scripted_keyring_access.hpp"
#include "services/api/api_exception.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/storage/own_storage_dialogs.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::testing {
namespace {

OwnStorageConfiguration sftpInUse(std::optional<std::string> locationId) {
  OwnStorageConfiguration configuration;
  configuration.provider = "sftp";
  configuration.storageKind = StorageKind::sftp;
  configuration.verified = true;
  configuration.credentialsOnDevice = true;
  configuration.displayHost = "files.example.org";
  configuration.locationId = std::move(locationId);
  return configuration;
}

class OwnStorageSectionTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("own-storage-view-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    transport_ = std::make_shared<FolderStorageTransport>(folder_, StorageKind::sftp);
    access_ = std::make_unique<ScriptedKeyringAccess>(transport_);
    theme_ = std::make_unique<ui::ThemeHost>();
    theme_->apply(buildLightTheme());
    showRoot(1000, 1000);
    root_->localeScope().setLocale("en");
  }
  void TearDown() override {
    ToolkitTest::TearDown();
    theme_.reset();
    std::filesystem::remove_all(folder_);
  }

  OwnStorageSectionPorts ports() {
    return OwnStorageSectionPorts{
        .sessionToken = [this] { return token_; },
        .fetch = [this](std::string) -> Task<OwnStorageState> {
          requests_.push_back("fetch");
          co_return loaded_;
        },
        .saveS3 = [this](OwnStorageS3Settings, std::string) -> Task<OwnStorageSaveResult> {
          requests_.push_back("s3");
          co_return OwnStorageSaveResult{};
        },
        .saveDeviceHeld = [this](OwnStorageDeviceHeld storage, std::string) -> Task<OwnStorageSaveResult> {
          requests_.push_back("device-held");
          OwnStorageSaveResult result;
          result.configuration = sftpInUse(storage.locationId);
          co_return result;
        },
        .verify = [this](std::string) -> Task<OwnStorageSaveResult> {
          requests_.push_back("verify");
          co_return OwnStorageSaveResult{};
        },
        .access = access_.get(),
        .confirmKind = [](StorageKind) -> Task<bool> { co_return true; },
        .confirmHostKey = [](std::string, std::string, std::optional<std::string>) -> Task<bool> { co_return true; },
        .confirmNewLocation = [this] { return ui::confirmNewLocation(key_); },
        .syncNow = [this](std::string reason) { syncRuns_.push_back(reason); },
        .newLocationId = [] { return std::string("fresh-id"); },
    };
  }

  // Mounts a section on a scrolling page and waits for its first load.
  ui::OwnStorageSettingsSection& mount() {
    ui::RouteConfig config;
    config.name = "/own-storage";
    config.build = [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto scroller = std::make_unique<Gtk::ScrolledWindow>();
      scroller->set_name("own-storage-page");
      scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      auto* view = Gtk::manage(new ui::OwnStorageSettingsSection(root_->localeScope(), ports()));
      view->set_border_width(24);
      scroller->add(*view);
      scroller->show_all();
      section_ = view;
      return scroller;
    };
    nav().setInitialRoute(config);
    EXPECT_TRUE(pumpUntil([&] { return section_ != nullptr && !section_->state().loading(); }));
    settle();
    return *section_;
  }
  void settle() {
    pumpUntil([&] { return find("own-storage-save") != nullptr && find("own-storage-save")->get_mapped(); });
    waitForFrame();
    waitForFrame();
  }
  // Types `text` into a field the way a user does: focus, then key by key.
  void type(const std::string& field, const std::string& text) {
    auto* entry = findAs<Gtk::Entry>(field + "-entry");
    ASSERT_NE(entry, nullptr) << field;
    click(*entry);
    pumpUntil([&] { return entry->has_focus(); });
    for (const char c : text) key(gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c))));
    pumpUntil([&] { return entry->get_text().raw() == text; });
  }
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label == nullptr ? std::string("(none)") : label->get_text().raw();
  }
  bool visible(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->is_visible() && widget->get_mapped();
  }
  const AppLocalizations& texts() { return ui::catalogueOf(root_->localeScope()); }
  // The kind dropdown is 420 wide, the first button starts where the fields
  // do, and a passed check's icon is drawn in the primary colour.
  void expectRowsLineUp() {
    Gtk::Widget* dropdown = find("own-storage-kind");
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->get_allocated_width(), 420);
    Gtk::Widget* save = find("own-storage-save");
    Gtk::Widget* field = find("own-storage-address");
    ASSERT_TRUE(save != nullptr && field != nullptr);
    int saveX = 0, fieldX = 0, y = 0;
    ASSERT_TRUE(save->translate_coordinates(*section_, 0, 0, saveX, y));
    ASSERT_TRUE(field->translate_coordinates(*section_, 0, 0, fieldX, y));
    EXPECT_EQ(saveX, fieldX);
    Gtk::Widget* passed = find("own-storage-check-passed");
    ASSERT_NE(passed, nullptr);
    const Gdk::RGBA drawn = passed->get_style_context()->get_color(passed->get_state_flags());
    const Color primary = ui::themeColor(*passed, "lumarex_primary");
    EXPECT_EQ(static_cast<int>(drawn.get_red() * 255 + 0.5), primary.red());
    EXPECT_EQ(static_cast<int>(drawn.get_green() * 255 + 0.5), primary.green());
    EXPECT_EQ(static_cast<int>(drawn.get_blue() * 255 + 0.5), primary.blue());
  }
  void checkLooks(const std::string& label) {
    for (const char* language : kEveryLanguage) {
      for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
        root_->localeScope().setLocale(language);
        theme_->apply(palette.build());
        settle();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    root_->localeScope().setLocale("en");
    theme_->apply(buildLightTheme());
    settle();
  }

  std::filesystem::path folder_;
  std::shared_ptr<FolderStorageTransport> transport_;
  std::unique_ptr<ScriptedKeyringAccess> access_;
  std::unique_ptr<ui::ThemeHost> theme_;
  std::optional<std::string> token_ = "session-token";
  OwnStorageState loaded_;
  std::vector<std::string> requests_;
  std::vector<std::string> syncRuns_;
  ui::OwnStorageSettingsSection* section_ = nullptr;
};

TEST_F(OwnStorageSectionTest, SignedOutTheStatusSaysNothingIsSetUpAndSavingDoesNothing) {
  token_ = std::nullopt;
  mount();
  EXPECT_EQ(text("own-storage-status-none"), texts().ownStorageNothingConfiguredLabel());
  EXPECT_TRUE(visible("own-storage-s3-form"));
  EXPECT_EQ(find("own-storage-verify"), nullptr);
  click(*find("own-storage-save"));
  waitForFrame();
  EXPECT_TRUE(requests_.empty());
  checkLooks("own-storage-s3-signed-out");
}

TEST_F(OwnStorageSectionTest, TheWebDavFormWarnsAboutAPlainHttpAddressAndSftpNever) {
  loaded_.configuration = sftpInUse("known-id");
  loaded_.configuration->storageKind = StorageKind::webdav;
  ui::OwnStorageSettingsSection& section = mount();
  EXPECT_EQ(section.state().chosenKind(), StorageKind::webdav);
  EXPECT_TRUE(visible("own-storage-device-form"));
  EXPECT_FALSE(visible("own-storage-insecure-warning"));
  type("own-storage-address", "HTTP://nas.local/dav");
  EXPECT_TRUE(pumpUntil([&] { return visible("own-storage-insecure-warning"); }));
  EXPECT_EQ(text("own-storage-insecure-warning"), texts().ownStorageInsecureUrlWarning());
  EXPECT_EQ(find("own-storage-private-key-text"), nullptr);
  checkLooks("own-storage-webdav-http");
  spawn(section.state().chooseKind(StorageKind::sftp));
  ASSERT_TRUE(pumpUntil([&] { return find("own-storage-private-key-text") != nullptr; }));
  settle();
  EXPECT_EQ(find("own-storage-insecure-warning"), nullptr);
  EXPECT_NE(find("own-storage-private-key-text"), nullptr);
}

TEST_F(OwnStorageSectionTest, ALockedKeyringShowsItsNoteAndSaveStopsBeforeAnyContact) {
  loaded_.configuration = sftpInUse("known-id");
  access_->held =
      DeviceStorageCredentials(StorageKind::sftp, "sftp://files.example.org/photos", "anna", "pw", std::nullopt, {});
  access_->locked = true;
  mount();
  EXPECT_EQ(text("own-storage-keyring-locked"), texts().ownStorageKeyringLockedLabel());
  // Whether this device holds the password is unknown, so nothing says so.
  EXPECT_EQ(find("own-storage-device-note"), nullptr);
  type("own-storage-address", "sftp://files.example.org/photos");
  type("own-storage-username", "anna");
  type("own-storage-password", "pw-0002");
  click(*find("own-storage-save"));
  ASSERT_TRUE(pumpUntil([&] { return find("own-storage-error") != nullptr; }));
  settle();
  EXPECT_EQ(text("own-storage-error"), texts().ownStorageKeyringLockedLabel());
  // Said once: the error stands for the form's note.
  EXPECT_EQ(find("own-storage-keyring-locked"), nullptr);
  EXPECT_TRUE(transport_->contacts.empty());
  EXPECT_TRUE(std::find(requests_.begin(), requests_.end(), "device-held") == requests_.end());
  checkLooks("own-storage-sftp-locked");
}

TEST_F(OwnStorageSectionTest, ASaveTypedInAsksAboutANewPlaceAndLeavesNoSecretInTheView) {
  loaded_.configuration = sftpInUse("known-id");
  std::ofstream(folder_ / ".lumarex-location") << "other-id\n";
  mount();
  type("own-storage-address", "files.example.org/photos");
  type("own-storage-username", "anna");
  type("own-storage-password", "pw-0002");
  auto* keyView = findAs<Gtk::TextView>("own-storage-private-key-text");
  ASSERT_NE(keyView, nullptr);
  keyView->get_buffer()->set_text("-----BEGIN OPENSSH PRIVATE KEY-----");
  const Glib::RefPtr<Gtk::TextBuffer> typedKey = keyView->get_buffer();
  click(*find("own-storage-save"));
  ASSERT_TRUE(pumpUntil([&] { return visible("own-storage-new-location-upload"); }));
  waitForFrame();
  click(*find("own-storage-new-location-upload"));
  ASSERT_TRUE(pumpUntil([&] { return find("own-storage-note") != nullptr; }));
  settle();
  EXPECT_EQ(text("own-storage-note"), texts().ownStorageNewLocationSavedMessage());
  EXPECT_EQ(findAs<Gtk::Entry>("own-storage-address-entry")->get_text(), "sftp://files.example.org/photos");
  EXPECT_EQ(findAs<Gtk::Entry>("own-storage-password-entry")->get_text(), "");
  auto* shownKey = findAs<Gtk::TextView>("own-storage-private-key-text");
  ASSERT_NE(shownKey, nullptr);
  EXPECT_NE(shownKey->get_buffer(), typedKey);
  EXPECT_EQ(shownKey->get_buffer()->get_text(), "");
  EXPECT_EQ(syncRuns_, std::vector<std::string>{"storage-credentials"});
  EXPECT_EQ(text("own-storage-check-1-label"), texts().ownStorageCheckConnect());
  EXPECT_EQ(access_->held->password, "pw-0002");
  EXPECT_TRUE(transport_->closed);
  expectRowsLineUp();
  checkLooks("own-storage-sftp-saved");
}

}  // namespace
}  // namespace lumarex::testing
