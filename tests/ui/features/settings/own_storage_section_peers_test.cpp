// The own storage's section in a real window over real peers: the loopback
// service through its own API client, the keyring daemon on a private bus
// behind the app's credential store, Apache's WebDAV and OpenSSH's sshd on
// loopback, and the real dialogs. Each test ends with the secret scan.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "servers/storage/apache_dav_peer.hpp"
#include "servers/storage/ssh_keys.hpp"
#include "servers/storage/sshd_peer.hpp"
#include "service/own_storage_state.hpp"
#include "service/test_service.hpp"
#include "service/test_service_fixture.hpp"
#include "services/api/api_client.hpp"
#include "services/device_storage/device_storage_transport.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "services/device_storage/keyring_device_storage_access.hpp"
#include "services/device_storage/secure_device_storage_credential_store.hpp"
#include "services/http/http_client.hpp"
#include "services/own_storage/own_storage_repository.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "support/secret_scan.hpp"
#include "support/wait.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/settings/own_storage_settings_section.hpp"
#include "ui/features/storage/own_storage_dialogs.hpp"
#include "ui/features/storage/storage_limitations_dialog.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Store = SecureDeviceStorageCredentialStore;
using Json = nlohmann::json;

constexpr const char* kMarker = ".lumarex-location";

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

void labelsWithText(Gtk::Widget& widget, const std::string& text, int& count) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    if (label->get_mapped() && label->get_text().raw() == text) ++count;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) labelsWithText(*child, text, count);
  }
}

class OwnStorageSectionPeersTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    dir_ = test_service::makeTemporaryFolder("own-storage-peers");
    service_ = std::make_unique<test_service::TestService>(test_service::TestServiceOptions{dir_});
    service_->start();
    const test_service::Account account = service_->state().createAccount({.email = "anna@example.org"});
    userId_ = account.id;
    token_ = service_->state().with(
        [&](test_service::ServiceData& data) { return data.openSession(*data.account(account.id), "linux").token; });
    scan_ = std::make_unique<SecretScan>(*service_);
    http_ = std::make_unique<HttpClient>(endpointOf(*service_, service_->caFile()));
    api_ = std::make_unique<ApiClient>(*http_);
    repository_ = std::make_unique<OwnStorageRepository>(*api_);
    theme_ = std::make_unique<ui::ThemeHost>();
    theme_->apply(buildLightTheme());
    showRoot(1000, 1000);
    root_->localeScope().setLocale("en");
  }
  void TearDown() override {
    ToolkitTest::TearDown();
    // Clean-ups that dialogs queued as they went.
    pumpFor(50ms);
    if (scan_) scan_->expectClean();
    access_.reset();
    store_.reset();
    theme_.reset();
    service_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The keyring behind the store and access the app builds.
  void useKeyring(Store::Options options = {}) {
    store_ = makeStore(options);
    access_ = std::make_unique<KeyringDeviceStorageAccess>(KeyringDeviceStorageAccess::Services{
        .credentials = store_.get(),
        .signedInUserId = [id = userId_] { return std::optional<std::int64_t>(id); },
        .createTransport = createPlatformDeviceStorageTransport,
        .supports = [](StorageKind kind) { return kind != StorageKind::s3; },
    });
  }
  std::unique_ptr<Store> makeStore(Store::Options options = {}) {
    Store::Services services;
    services.quiet = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false});
    services.prompting = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = true});
    services.preferences = [prefs = prefs_]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
    services.timers = &timers_;
    return std::make_unique<Store>(std::move(services), options);
  }
  // What a later start of the app reads from the keyring, once every write
  // queued before has ended.
  std::optional<DeviceStorageCredentials> keyringHolds() {
    std::optional<DeviceStorageCredentials> held;
    EXPECT_TRUE(waitFor(
        [&] {
          const SavedDeviceStorageCredentials read = runUntilComplete(store_->read(userId_));
          held = read.credentials;
          return !read.locked;
        },
        20s));
    return held;
  }

  OwnStorageSectionPorts ports() {
    OwnStorageRepository& repository = *repository_;
    return OwnStorageSectionPorts{
        .sessionToken = [this] { return std::optional<std::string>(token_); },
        .fetch = [&repository](std::string token) { return repository.fetch(std::move(token)); },
        .saveS3 = [&repository](OwnStorageS3Settings settings,
                                std::string token) { return repository.saveS3(std::move(settings), std::move(token)); },
        .saveDeviceHeld =
            [&repository](OwnStorageDeviceHeld storage, std::string token) {
              return repository.saveDeviceHeld(std::move(storage), std::move(token));
            },
        .verify = [&repository](std::string token) { return repository.verify(std::move(token)); },
        .access = access_.get(),
        .confirmKind = [this](StorageKind kind) { return ui::StorageLimitationsDialog::confirm(key_, kind); },
        .confirmHostKey =
            [this](std::string fingerprint, std::string host, std::optional<std::string> known) {
              return ui::confirmHostKey(key_, std::move(fingerprint), std::move(host), std::move(known));
            },
        .confirmNewLocation = [this] { return ui::confirmNewLocation(key_); },
        .syncNow = [this](std::string reason) { syncRuns_.push_back(reason); },
        .newLocationId = [] { return newDeviceStorageLocationId(); },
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
    EXPECT_TRUE(pumpUntil([&] { return section_ != nullptr && !section_->state().loading(); }, 10s));
    settle();
    return *section_;
  }
  void settle() {
    pumpUntil([&] { return find("own-storage-save") != nullptr && find("own-storage-save")->get_mapped(); });
    waitForFrame();
    waitForFrame();
  }
  // Chooses a device-held kind in the dropdown's flow, accepting its
  // limitations in the real dialog.
  void choose(StorageKind kind) {
    spawn(section_->state().chooseKind(kind));
    ASSERT_TRUE(pumpUntil([&] { return visible("storage-limitations-accept"); }, 5s));
    waitForFrame();
    click(*find("storage-limitations-accept"));
    ASSERT_TRUE(pumpUntil([&] { return section_->state().chosenKind() == kind; }, 5s));
    settle();
  }
  // Types `text` into a field the way a user does: focus, then key by key.
  void type(const std::string& field, const std::string& text) {
    auto* entry = findAs<Gtk::Entry>(field + "-entry");
    ASSERT_NE(entry, nullptr) << field;
    entry->set_text("");
    click(*entry);
    pumpUntil([&] { return entry->has_focus(); });
    for (const char c : text) key(gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c))));
    pumpUntil([&] { return entry->get_text().raw() == text; });
  }
  // Presses Save and waits until the flow is over, its dialogs answered by
  // `answer` as they come.
  void save(const std::function<void()>& answer = {}) {
    ASSERT_TRUE(pumpUntil([&] { return !section_->state().busy(); }));
    // A rebuild queued now would take the pressed button away.
    flush();
    int changes = 0;
    sigc::connection counted = section_->state().signal_changed().connect([&changes] { ++changes; });
    click(*find("own-storage-save"));
    ASSERT_TRUE(pumpUntil([&] { return changes > 0; }, 5s));
    if (answer) answer();
    const bool ended = pumpUntil([&] { return !section_->state().busy(); }, 60s);
    counted.disconnect();
    ASSERT_TRUE(ended);
    settle();
  }
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label == nullptr ? std::string("(none)") : label->get_text().raw();
  }
  bool visible(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->is_visible() && widget->get_mapped();
  }
  int shownTimes(const std::string& words) {
    int count = 0;
    labelsWithText(*root_, words, count);
    return count;
  }
  const AppLocalizations& texts() { return ui::catalogueOf(root_->localeScope()); }
  std::vector<Json> storageSaves() {
    std::vector<Json> bodies;
    for (const auto& request : service_->log().calls("PUT /account/storage"))
      bodies.push_back(Json::parse(request.body));
    return bodies;
  }
  void checkLooks(const std::string& label) {
    for (const char* language : kEveryLanguage) {
      for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
        root_->localeScope().setLocale(language);
        theme_->apply(palette.build());
        flush();
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    root_->localeScope().setLocale("en");
    theme_->apply(buildLightTheme());
    flush();
  }

  fs::path dir_;
  std::unique_ptr<test_service::TestService> service_;
  std::int64_t userId_ = 0;
  std::string token_;
  std::unique_ptr<SecretScan> scan_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<ApiClient> api_;
  std::unique_ptr<OwnStorageRepository> repository_;
  SecretServicePeer keyring_;
  GLibTimers timers_;
  std::shared_ptr<MemoryPreferencesStore> prefs_ = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<Store> store_;
  std::unique_ptr<KeyringDeviceStorageAccess> access_;
  std::unique_ptr<ui::ThemeHost> theme_;
  std::vector<std::string> syncRuns_;
  ui::OwnStorageSettingsSection* section_ = nullptr;
};

class OwnStorageOverDav : public OwnStorageSectionPeersTest {
 protected:
  void SetUp() override {
    OwnStorageSectionPeersTest::SetUp();
    scan_->add(dav_.password());
    scan_->add("second-pass-0002");
  }
  // Types the server's address and user and `password`.
  void typeStorage(const std::string& password) {
    type("own-storage-address", dav_.url());
    type("own-storage-username", dav_.user());
    type("own-storage-password", password);
  }
  DeviceStorageCredentials stored(const std::string& password) {
    return {StorageKind::webdav, dav_.url(), dav_.user(), password, std::nullopt, std::nullopt};
  }

  ApacheDavPeer dav_;
};

// A first set-up on an empty folder writes a marker, records it as a new
// place without asking, keeps the password in the keyring and nowhere else;
// saving again with the password field empty reuses the stored one.
TEST_F(OwnStorageOverDav, AFirstSaveWritesAMarkerWithoutAQuestionAndTheNextReusesThePassword) {
  useKeyring();
  mount();
  choose(StorageKind::webdav);
  EXPECT_EQ(text("own-storage-device-note"), texts().ownStorageNotOnDeviceLabel());
  typeStorage(dav_.password());
  save();
  EXPECT_EQ(text("own-storage-note"), texts().ownStorageNewLocationSavedMessage());
  EXPECT_EQ(find("own-storage-new-location-dialog"), nullptr);
  const std::string marker = readFile(dav_.files() / kMarker);
  ASSERT_FALSE(marker.empty());
  std::vector<Json> saves = storageSaves();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["storageKind"], "webdav");
  EXPECT_EQ(saves[0]["locationId"], marker);
  EXPECT_EQ(saves[0]["newPlace"], true);
  EXPECT_FALSE(saves[0].contains("password"));
  EXPECT_EQ(keyringHolds(), stored(dav_.password()));
  EXPECT_EQ(findAs<Gtk::Entry>("own-storage-password-entry")->get_text(), "");
  EXPECT_EQ(text("own-storage-device-note"), texts().ownStorageSavedOnDeviceLabel());
  EXPECT_EQ(syncRuns_, std::vector<std::string>{"storage-credentials"});
  EXPECT_TRUE(visible("own-storage-check-1"));
  EXPECT_EQ(find("own-storage-check-failed"), nullptr);
  checkLooks("own-storage-peers-webdav-saved");

  // The same address and user with empty secrets: the stored password.
  save();
  EXPECT_EQ(text("own-storage-note"), texts().ownStorageDeviceSavedMessage());
  saves = storageSaves();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[1]["locationId"], marker);
  EXPECT_FALSE(saves[1].contains("newPlace"));
  EXPECT_FALSE(saves[1].contains("adopt"));
  EXPECT_EQ(readFile(dav_.files() / kMarker), marker);
}

// The service refuses the save: the keyring holds what it held before (none
// at first, then the earlier record), while the marker written stays.
TEST_F(OwnStorageOverDav, ARefusedSavePutsTheKeyringBackAndKeepsTheMarker) {
  useKeyring();
  mount();
  choose(StorageKind::webdav);
  auto refusal = test_service::InjectedFault::failWith("PUT", "/account/storage", 422);
  refusal.message = "The storage was refused.";
  const int fault = service_->faults().add(refusal);
  typeStorage(dav_.password());
  save();
  EXPECT_EQ(text("own-storage-error"), "The storage was refused.");
  EXPECT_EQ(keyringHolds(), std::nullopt);
  EXPECT_EQ(keyring_.itemCount(), 0);
  EXPECT_TRUE(fs::exists(dav_.files() / kMarker));
  EXPECT_TRUE(syncRuns_.empty());

  service_->faults().remove(fault);
  typeStorage(dav_.password());
  save();
  ASSERT_EQ(keyringHolds(), stored(dav_.password()));

  const DeviceStorageCredentials previous = stored(dav_.password());
  service_->faults().add(refusal);
  dav_.setPassword("second-pass-0002");
  typeStorage("second-pass-0002");
  save();
  EXPECT_EQ(text("own-storage-error"), "The storage was refused.");
  EXPECT_EQ(keyringHolds(), previous);
  EXPECT_EQ(syncRuns_.size(), 1u);
}

// A keyring locked before the load: one note says so, and Save, reading it
// once more (the prompt has nobody to answer it), ends on that text before
// anything reaches the storage, the keyring or the service.
TEST_F(OwnStorageOverDav, ALockedKeyringShowsOneNoteAndSaveTouchesNothing) {
  useKeyring();
  runUntilComplete(store_->write(stored(dav_.password()), userId_));
  service_->state().with([&](test_service::ServiceData& data) {
    test_service::OwnStorageConfiguration configuration;
    configuration.provider = configuration.storageKind = "webdav";
    configuration.displayHost = "127.0.0.1";
    configuration.verified = true;
    configuration.locationId = "known-id";
    data.area<test_service::OwnStorageState>().configurations[userId_] = configuration;
  });
  keyring_.lock();
  mount();
  EXPECT_EQ(section_->state().chosenKind(), StorageKind::webdav);
  EXPECT_EQ(text("own-storage-keyring-locked"), texts().ownStorageKeyringLockedLabel());
  EXPECT_EQ(find("own-storage-device-note"), nullptr);
  const auto before = listing(dav_.files());
  typeStorage("second-pass-0002");
  save();
  EXPECT_EQ(text("own-storage-error"), texts().ownStorageKeyringLockedLabel());
  EXPECT_EQ(shownTimes(texts().ownStorageKeyringLockedLabel()), 1);
  EXPECT_TRUE(storageSaves().empty());
  EXPECT_EQ(listing(dav_.files()), before);
  EXPECT_TRUE(keyring_.locked());
  EXPECT_EQ(keyring_.itemCount(), 1);
  EXPECT_TRUE(syncRuns_.empty());
  checkLooks("own-storage-peers-webdav-locked");
}

// A keyring that stops answering while the new password is written: the
// save fails within the limit, and once the keyring goes on, the late write
// is followed by the previous record put back. The limit leaves a keyring
// that answers (the first save) time to do so on a loaded machine under the
// sanitizers.
TEST_F(OwnStorageOverDav, AKeyringPausedDuringTheWriteKeepsThePreviousRecord) {
  useKeyring({.answerLimit = 2s});
  mount();
  choose(StorageKind::webdav);
  typeStorage(dav_.password());
  save();
  ASSERT_EQ(keyringHolds(), stored(dav_.password()));

  const DeviceStorageCredentials previous = stored(dav_.password());
  dav_.setPassword("second-pass-0002");
  typeStorage("second-pass-0002");
  keyring_.pause();
  save();
  EXPECT_EQ(text("own-storage-error"), texts().ownStorageKeystoreUnavailableMessage());
  EXPECT_EQ(storageSaves().size(), 1u);
  keyring_.resume();
  EXPECT_EQ(keyringHolds(), previous);
}

// A verified configuration whose folder carries another set-up's marker:
// the new-location question, and Cancel leaves the folder, the keyring and
// the service as they were.
TEST_F(OwnStorageOverDav, AnotherSetUpsFolderAsksAndCancelLeavesEverything) {
  useKeyring();
  runUntilComplete(store_->write(stored(dav_.password()), userId_));
  service_->state().with([&](test_service::ServiceData& data) {
    test_service::OwnStorageConfiguration configuration;
    configuration.provider = configuration.storageKind = "webdav";
    configuration.displayHost = "127.0.0.1";
    configuration.verified = true;
    configuration.locationId = "known-id";
    data.area<test_service::OwnStorageState>().configurations[userId_] = configuration;
  });
  std::ofstream(dav_.files() / kMarker) << "other-id\n";
  mount();
  EXPECT_EQ(text("own-storage-device-note"), texts().ownStorageSavedOnDeviceLabel());
  const auto before = listing(dav_.files());
  save([&] {
    ASSERT_TRUE(pumpUntil([&] { return visible("own-storage-new-location-dialog-cancel"); }, 30s));
    waitForFrame();
    checkLooks("own-storage-peers-new-location");
    click(*find("own-storage-new-location-dialog-cancel"));
  });
  EXPECT_EQ(find("own-storage-error"), nullptr);
  EXPECT_EQ(find("own-storage-note"), nullptr);
  EXPECT_TRUE(storageSaves().empty());
  EXPECT_EQ(listing(dav_.files()), before);
  EXPECT_EQ(readFile(dav_.files() / kMarker), "other-id");
  EXPECT_EQ(keyringHolds(), stored(dav_.password()));
  EXPECT_TRUE(syncRuns_.empty());
}

// Settings closed while the service call runs: no crash and no sync run;
// what reached the keyring and the service stays saved.
TEST_F(OwnStorageOverDav, ClosingTheSectionMidSaveStartsNoSyncRun) {
  useKeyring();
  mount();
  choose(StorageKind::webdav);
  const int parked =
      service_->faults().add(test_service::InjectedFault::of(test_service::FaultKind::park, "PUT", "/account/storage"));
  typeStorage(dav_.password());
  click(*find("own-storage-save"));
  ASSERT_TRUE(pumpUntil([&] { return service_->faults().parkedCount() == 1; }, 30s));
  ui::RouteConfig elsewhere;
  elsewhere.name = "/elsewhere";
  elsewhere.build = [](ui::Route&) -> std::unique_ptr<Gtk::Widget> { return std::make_unique<Gtk::Box>(); };
  spawn(nav().pushReplacement(elsewhere));
  ASSERT_TRUE(pumpUntil([&] { return find("OwnStorageSettingsSection") == nullptr; }, 5s));
  section_ = nullptr;
  service_->faults().release(parked);
  ASSERT_TRUE(pumpUntil(
      [&] {
        return service_->state().with([&](test_service::ServiceData& data) {
          return data.area<test_service::OwnStorageState>().configurations.count(userId_) == 1;
        });
      },
      10s));
  EXPECT_EQ(keyringHolds(), stored(dav_.password()));
  EXPECT_TRUE(syncRuns_.empty());
}

// S3 is configured through the service: cancelling the limitations of
// another kind keeps S3 and the form, the loaded access key goes out empty
// and a changed one trimmed, the secret key exactly as typed, and a verified
// answer removes the device-held password from this device.
TEST_F(OwnStorageOverDav, AnS3SaveSendsAChangedAccessKeyOnlyAndClearsTheDevicePassword) {
  useKeyring();
  runUntilComplete(store_->write(stored(dav_.password()), userId_));
  scan_->add(" s3-secret-0003 ");
  service_->state().with([&](test_service::ServiceData& data) {
    test_service::OwnStorageConfiguration configuration;
    configuration.endpoint = "https://s3.example.org";
    configuration.region = "auto";
    configuration.bucket = "photos";
    configuration.keyPrefix = "lumarex";
    configuration.accessKey = "AKIA-loaded";
    configuration.verified = true;
    data.area<test_service::OwnStorageState>().configurations[userId_] = configuration;
  });
  mount();
  ASSERT_EQ(section_->state().chosenKind(), StorageKind::s3);
  EXPECT_EQ(findAs<Gtk::Entry>("own-storage-access-key-entry")->get_text(), "AKIA-loaded");

  spawn(section_->state().chooseKind(StorageKind::sftp));
  ASSERT_TRUE(pumpUntil([&] { return visible("storage-limitations-keep-s3"); }, 5s));
  waitForFrame();
  click(*find("storage-limitations-keep-s3"));
  ASSERT_TRUE(pumpUntil([&] { return find("storage-limitations-dialog") == nullptr; }, 5s));
  settle();
  EXPECT_EQ(section_->state().chosenKind(), StorageKind::s3);
  EXPECT_EQ(findAs<Gtk::Entry>("own-storage-bucket-entry")->get_text(), "photos");

  type("own-storage-secret-key", " s3-secret-0003 ");
  save();
  std::vector<Json> saves = storageSaves();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["accessKey"], "");
  EXPECT_EQ(saves[0]["secretKey"], " s3-secret-0003 ");
  EXPECT_EQ(saves[0]["bucket"], "photos");
  EXPECT_EQ(find("own-storage-error"), nullptr);
  EXPECT_EQ(findAs<Gtk::Entry>("own-storage-secret-key-entry")->get_text(), "");
  EXPECT_EQ(keyringHolds(), std::nullopt);
  EXPECT_EQ(keyring_.itemCount(), 0);

  type("own-storage-access-key", " AKIA-changed ");
  type("own-storage-secret-key", " s3-secret-0003 ");
  save();
  saves = storageSaves();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[1]["accessKey"], "AKIA-changed");
  EXPECT_TRUE(syncRuns_.empty());
}

// A load the service fails: nothing is configured and the failure shows.
TEST_F(OwnStorageOverDav, AFailedLoadSaysNothingIsConfiguredAndShowsTheFailure) {
  useKeyring();
  auto failure = test_service::InjectedFault::failWith("GET", "/account/storage", 503);
  failure.message = "The storage settings are resting.";
  service_->faults().add(failure);
  mount();
  EXPECT_EQ(text("own-storage-status-none"), texts().ownStorageNothingConfiguredLabel());
  EXPECT_EQ(text("own-storage-error"), "The storage settings are resting.");
  EXPECT_FALSE(section_->state().state().has_value());
}

class OwnStorageOverSftp : public OwnStorageSectionPeersTest {
 protected:
  void SetUp() override {
    OwnStorageSectionPeersTest::SetUp();
    local_ = dir_ / "keys";
    fs::create_directories(local_);
    clientKey_ = makeClientKey(local_, "id", ClientKeyFormat::openSshEd25519, "");
    scan_->add(clientKey_.privateText);
    sshd_.authorizedKeys({clientKey_.publicKey});
    folder_ = (sshd_.files() / "media").string();
  }
  // The address typed without a scheme, the user, and the key pasted.
  void typeStorage() {
    type("own-storage-address", "127.0.0.1:" + std::to_string(sshd_.port()) + folder_);
    type("own-storage-username", sshd_.user());
    auto* view = findAs<Gtk::TextView>("own-storage-private-key-text");
    ASSERT_NE(view, nullptr);
    view->get_buffer()->set_text(clientKey_.privateText);
  }

  fs::path local_;
  SshdPeer sshd_;
  ClientKey clientKey_;
  std::string folder_;
};

// First use asks "Is this your server?" and "Trust this server" pins the
// key; the same key later asks nothing; a changed key shows the changed
// title with a danger-tone trust button, and Cancel fails "connect".
TEST_F(OwnStorageOverSftp, TheHostKeyIsAskedPinnedAndAChangedOneDeclined) {
  useKeyring();
  mount();
  choose(StorageKind::sftp);
  typeStorage();
  save([&] {
    ASSERT_TRUE(pumpUntil([&] { return visible("own-storage-host-key-trust"); }, 30s)) << sshd_.log();
    waitForFrame();
    EXPECT_EQ(text("own-storage-host-key-fingerprint"), sshd_.hostKeys().ed25519.fingerprint);
    EXPECT_EQ(findAs<ui::BaseButton>("own-storage-host-key-trust")->tone(), ui::BaseButtonTone::primary);
    checkLooks("own-storage-peers-host-key-first");
    click(*find("own-storage-host-key-trust"));
  });
  EXPECT_EQ(text("own-storage-note"), texts().ownStorageNewLocationSavedMessage());
  const std::optional<DeviceStorageCredentials> first = keyringHolds();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->hostKeyFingerprint, sshd_.hostKeys().ed25519.fingerprint);
  EXPECT_EQ(first->baseUrl, "sftp://127.0.0.1:" + std::to_string(sshd_.port()) + folder_);
  EXPECT_EQ(findAs<Gtk::Entry>("own-storage-address-entry")->get_text(), first->baseUrl);
  EXPECT_EQ(findAs<Gtk::TextView>("own-storage-private-key-text")->get_buffer()->get_text(), "");

  save();
  EXPECT_EQ(text("own-storage-note"), texts().ownStorageDeviceSavedMessage());
  EXPECT_EQ(find("own-storage-host-key-dialog"), nullptr);

  sshd_.restartWithHostKey(sshd_.newHostKeys());
  save([&] {
    ASSERT_TRUE(pumpUntil([&] { return visible("own-storage-host-key-trust"); }, 30s)) << sshd_.log();
    waitForFrame();
    EXPECT_EQ(text("own-storage-host-key-fingerprint"), sshd_.hostKeys().ed25519.fingerprint);
    EXPECT_EQ(findAs<ui::BaseButton>("own-storage-host-key-trust")->tone(), ui::BaseButtonTone::danger);
    checkLooks("own-storage-peers-host-key-changed");
    click(*find("own-storage-host-key-dialog-cancel"));
  });
  EXPECT_EQ(text("own-storage-check-1-label"), texts().ownStorageCheckConnect());
  EXPECT_TRUE(visible("own-storage-check-failed"));
  EXPECT_EQ(text("own-storage-error"), texts().ownStorageDeviceCheckFailedMessage());
  EXPECT_EQ(keyringHolds(), first);
  EXPECT_EQ(storageSaves().size(), 2u);
}

}  // namespace
}  // namespace lumarex::testing
